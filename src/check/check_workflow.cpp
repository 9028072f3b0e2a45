#include "check/check_workflow.hpp"

#include "check/az_checks.hpp"
#include "check/check_report.hpp"
#include "check/local_checks.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/std_streams.hpp"
#include "base/json_text.hpp"

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace quenda {
namespace {

using CheckGroup = std::function<std::vector<CheckResult>()>;

// Groups do not depend on one another, and each of their children costs about a second:
// they run side by side, and their lines are printed in the groups' order however they finish.
[[nodiscard]] std::vector<CheckResult> runSideBySide(const std::vector<CheckGroup>& groups) {
    std::vector<std::future<std::vector<CheckResult>>> running;
    running.reserve(groups.size());
    for (const CheckGroup& group : groups) running.push_back(std::async(std::launch::async, group));
    std::vector<CheckResult> results;
    for (auto& group : running) {
        for (CheckResult& result : group.get()) results.push_back(std::move(result));
    }
    return results;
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
    };
    const std::vector<CheckResult> results = runSideBySide(groups);
    // A check whose child was stopped by the interrupt failed because of it: no checklist then.
    if (InterruptRequested()) return PlainFatal("interrupted");
    WriteStdout(output == "json" ? CheckReportJson(results) : CheckReportText(results));
    if (FailedChecks(results) > 0) return std::unexpected(EarlyEnd::ExitStatus(1));
    return {};
}

}  // namespace quenda
