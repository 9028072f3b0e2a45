#include "check/check_workflow.hpp"

#include "check/az_checks.hpp"
#include "check/check_report.hpp"
#include "check/local_checks.hpp"
#include "check/management_checks.hpp"
#include "check/tenant_checks.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/std_streams.hpp"
#include "base/json_text.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace quenda {
namespace {

using CheckGroup = std::function<std::vector<CheckResult>()>;

// Groups do not depend on one another, and each of their children costs about a second:
// they run side by side, and each group's lines come back in the groups' order.
[[nodiscard]] std::vector<std::vector<CheckResult>> runSideBySide(const std::vector<CheckGroup>& groups) {
    std::vector<std::future<std::vector<CheckResult>>> running;
    running.reserve(groups.size());
    for (const CheckGroup& group : groups) running.push_back(std::async(std::launch::async, group));
    std::vector<std::vector<CheckResult>> results;
    for (auto& group : running) results.push_back(group.get());
    return results;
}

void append(std::vector<CheckResult>& to, std::vector<CheckResult> lines) {
    for (CheckResult& line : lines) to.push_back(std::move(line));
}

}  // namespace

std::expected<void, EarlyEnd> RunCheck() {
    const ConfigStore& config = ConfigStoreInstance();
    const std::string output = config.GetString("CHECK_OUTPUT");
    if (output != "text" && output != "json") {
        return PlainFatal("--output must be text or json, not " + JsonQuote(output));
    }
    const auto now = std::chrono::system_clock::now();
    const std::vector<CheckGroup> groups = {
        [&config, now] { return RunLocalChecks(config, now); },
        [&config] { return RunAzChecks(config); },
        // Started beside the sign-in's check rather than after it: without a session its
        // look-ups fail as well, and their lines are left out below.
        [&config] { return RunTenantChecks(config); },
        [&config] { return RunManagementChecks(config); },
    };
    auto groupResults = runSideBySide(groups);
    std::vector<CheckResult> results;
    append(results, std::move(groupResults[0]));
    const bool signedIn = SignedIn(groupResults[1]);
    append(results, std::move(groupResults[1]));
    if (signedIn) append(results, std::move(groupResults[2]));
    append(results, std::move(groupResults[3]));
    // A check whose child was stopped by the interrupt failed because of it: no checklist then.
    if (InterruptRequested()) return PlainFatal("interrupted");
    WriteStdout(output == "json" ? CheckReportJson(results) : CheckReportText(results));
    if (FailedChecks(results) > 0) return std::unexpected(EarlyEnd::ExitStatus(1));
    return {};
}

}  // namespace quenda
