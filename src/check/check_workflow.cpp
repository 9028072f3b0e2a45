#include "check/check_workflow.hpp"

#include "check/az_checks.hpp"
#include "checklist/check_report.hpp"
#include "check/local_checks.hpp"
#include "check/management_checks.hpp"
#include "check/tenant_checks.hpp"
#include "config/config_store.hpp"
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
    const auto now = std::chrono::system_clock::now();
    // Groups of checks do not depend on one another, and each of their children costs about a
    // second: every group starts at once.
    auto local = StartedAsync([&config, now] { return RunLocalChecks(config, now); });
    auto az = StartedAsync([&config] { return RunAzChecks(config); });
    // Started beside the sign-in's check rather than after it: without a session its look-ups
    // fail as well, and their lines are left out.
    auto tenant = StartedAsync([&config] { return RunTenantChecks(config); });
    auto management = StartedAsync([&config] { return RunManagementChecks(config); });

    // Printed in this order however the groups finish.
    std::vector<CheckResult> results = local.get();
    std::vector<CheckResult> azLines = az.get();
    const bool signedIn = SignedIn(azLines);
    append(results, std::move(azLines));
    std::vector<CheckResult> tenantLines = tenant.get();
    if (signedIn) append(results, std::move(tenantLines));
    append(results, management.get());
    // A check whose child was stopped by the interrupt failed because of it: no checklist then.
    if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Plain);
    return PrintChecklist(results, *form);
}

}  // namespace quenda
