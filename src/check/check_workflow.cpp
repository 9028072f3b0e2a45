#include "check/check_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "check/az_checks.hpp"
#include "checklist/check_report.hpp"
#include "check/local_checks.hpp"
#include "check/management_checks.hpp"
#include "check/tenant_checks.hpp"
#include "check/tenant_limit_checks.hpp"
#include "config/config_store.hpp"
#include "core/child_deadline.hpp"
#include "core/interrupt.hpp"
#include "core/started_async.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace quenda {
namespace {

void append(std::vector<CheckResult>& to, std::vector<CheckResult> lines) {
    for (CheckResult& line : lines) to.push_back(std::move(line));
}

}  // namespace

WorkflowEnd RunCheck() {
    const ConfigStore& config = ConfigStoreInstance();
    const auto form = ChecklistFormNamed(config.GetString("CHECK_OUTPUT"));
    if (!form) return std::unexpected(form.error());
    // The checklist's AZ_CLI_DIALECT line says what auto chose; a line on standard error as
    // well would only say it twice.
    AzureCLIInstance().KeepDialectChoiceOffStandardError();
    const auto now = std::chrono::system_clock::now();
    // Each az and openssl call gets its own bound; the first one that it ended ends the run.
    const ChildDeadline bound = ChildDeadline::PerCall(ReadOnlyCallBound);
    // Groups of checks do not depend on one another, and each of their children costs about a
    // second: every group starts at once.
    auto local = StartedAsync([&config, now, bound] { return RunLocalChecks(config, now, bound); });
    auto az = StartedAsync([&config, bound] { return RunAzChecks(config, bound); });
    // Started beside the sign-in's check rather than after it: without a session its look-ups
    // fail as well, and their lines are left out.
    auto tenant = StartedAsync([&config, bound] { return RunTenantChecks(config, bound); });
    auto limits = StartedAsync([&config, bound] { return RunTenantLimitChecks(config, bound); });
    auto management = StartedAsync([&config] { return RunManagementChecks(config); });

    // Printed in this order however the groups finish.
    std::vector<CheckResult> results = local.get();
    std::vector<CheckResult> azLines = az.get();
    const bool signedIn = SignedIn(azLines);
    append(results, std::move(azLines));
    std::vector<CheckResult> tenantLines = tenant.get();
    std::vector<CheckResult> limitLines = limits.get();
    if (signedIn) {
        append(results, std::move(tenantLines));
        append(results, std::move(limitLines));
    }
    append(results, management.get());
    // A check whose child was stopped by the interrupt failed because of it: no checklist then.
    if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Plain);
    // Nor when the bound stopped one: its line would blame the setting it looked at.
    if (auto call = bound.FirstUnanswered()) {
        return PlainFatal(*call + " did not answer within " + bound.LengthText());
    }
    return PrintChecklist(results, *form);
}

}  // namespace quenda
