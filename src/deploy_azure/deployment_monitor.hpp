#pragma once
// Watching the domain-services deployment that `az group deployment create --no-wait`
// started: a watcher thread polls its operations and reports one status code per poll.

#include "base/error.hpp"
#include "deploy_azure/deployment_status.hpp"
#include "deploy_azure/status_channel.hpp"

#include <string>
#include <string_view>

namespace quenda {

// Configuration key under which the watcher leaves the deployment's name for ReadError.
inline constexpr const char* TemplateNameKey = "templateName";

// The name az gives a deployment started from templatePath: the last path element, cut
// before its first dot ("/app/azure_vrx_template.json" -> "azure_vrx_template").
[[nodiscard]] std::string DeploymentName(std::string_view templatePath);

// The code one poll reports for the output of `az group deployment operation list`:
// FailedDeployment when some operation failed, else RunningDeployment when some is
// running, else SucceededDeployment.
[[nodiscard]] int ProvisioningStatus(std::string_view operationList);

// The lines of `az group deployment show` output that carry the error text (those holding
// both "error" and "message"), each ending in a line feed, in output order.
[[nodiscard]] std::string ErrorLines(std::string_view description);

// Pauses 10 seconds, then starts the watcher on a thread of its own and returns the
// channel's reading end at once. The watcher stores the deployment name under
// templateName before its first report, polls until a final code, sends it and closes the
// channel. It is detached and shares the channel, so returning, or ending the process,
// never waits for it, even while it is blocked handing over a code nobody reads.
// Fails only when no thread can be started.
[[nodiscard]] Result<StatusReader> MonitorDeployment();
// The same without the first pause, for a deployment already seen listed (the graph dialect's
// deploy-azure polls for that in place of its fixed pauses).
[[nodiscard]] Result<StatusReader> MonitorListedDeployment();

// The error lines of the deployment's description (see ErrorLines). Call it only after
// the watcher has reported, when templateName is set. Fails when az cannot be started, or
// with "exit status 1" when no line carries an error.
[[nodiscard]] Result<std::string> ReadError();

}  // namespace quenda
