#include "azure/execute_cmd.hpp"

#include "core/process_runner.hpp"

#include <fmt/format.h>

namespace quenda {

Result<std::string> ExecuteCmd(const AzArgs& cmd) {
    ProcessLaunch launch;
    launch.program = AzProgram;
    launch.args = cmd;
    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);

    if (outcome.interrupted) return Fail("interrupted");
    if (!outcome.Succeeded()) {
        if (!outcome.err.empty()) return Fail(std::move(outcome.err));
        return Fail(fmt::format("failed in executing the azure command: {}", AzCommandLine(cmd)));
    }
    // The search is case-sensitive on purpose: only az's own deprecation warnings are excused.
    if (!outcome.err.empty() && outcome.err.find("deprecated") == std::string::npos) {
        return Fail(std::move(outcome.err));
    }
    return std::move(outcome.out);
}

}  // namespace quenda
