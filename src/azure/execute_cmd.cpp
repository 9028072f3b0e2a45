#include "azure/execute_cmd.hpp"

#include "azure/az_launch.hpp"
#include "azure/az_settings.hpp"
#include "core/main_logger.hpp"
#include "core/process_runner.hpp"

#include <fmt/format.h>


namespace quenda {

namespace {

constexpr std::string_view WarningPrefix = "WARNING:";

[[nodiscard]] std::string withoutWarningLines(std::string_view text) {
    std::string kept;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        if (!line.starts_with(WarningPrefix)) kept += line;
        text.remove_prefix(line.size());
    }
    return kept;
}

}  // namespace

std::string UnexcusedErrorOutput(const ProcessOutcome& outcome, AzDialect dialect) {
    if (dialect == AzDialect::Graph && outcome.Succeeded()) return withoutWarningLines(outcome.err);
    return outcome.err;
}

void SuggestGraphDialect(const ProcessOutcome& outcome, AzDialect dialect) {
    if (dialect != AzDialect::Classic) return;
    const bool refusedArguments = outcome.err.find("unrecognized arguments") != std::string::npos;
    // A sign-in that worked but warned: only current releases do that, and classic counts it as failed.
    const bool onlyWarned = outcome.Succeeded() && !outcome.err.empty() &&
                            withoutWarningLines(outcome.err).find_first_not_of(" \t\r\n") == std::string::npos;
    if (!refusedArguments && !onlyWarned) return;
    PlainLoggerInstance().Print(
        "hint: this az release does not know the classic argument lists; set AZ_CLI_DIALECT=graph "
        "(see \"Azure CLI releases\" in the README)");
}

Result<std::string> ExecuteCmd(const AzArgs& cmd) { return ExecuteCmdWithin(cmd, ChildDeadline()); }

Result<std::string> ExecuteCmd(const AzArgs& cmd, std::string input) {
    return ExecuteCmdWithin(cmd, ChildDeadline(), std::move(input));
}

Result<std::string> ExecuteCmdWithin(const AzArgs& cmd, const ChildDeadline& deadline, std::string input) {
    const AzDialect dialect = TRY(ConfiguredAzDialect(deadline));
    ProcessLaunch launch = AzLaunch(cmd);
    launch.input = std::move(input);
    ProcessOutcome outcome = RunWithin(launch, deadline);

    if (outcome.interrupted) return Fail("interrupted");
    // Whatever az wrote on standard error by then is beside the point: it was stopped.
    if (outcome.timedOut) {
        return Fail(fmt::format("{} did not answer within {}", CallName(launch), deadline.LengthText()));
    }
    if (outcome.outputTooLarge) return Fail(fmt::format("{}: {}", CallName(launch), outcome.FailureText()));
    if (!outcome.Succeeded()) {
        SuggestGraphDialect(outcome, dialect);
        if (!outcome.err.empty()) return Fail(std::move(outcome.err));
        return Fail(fmt::format("failed in executing the azure command: {}", AzCommandLine(cmd)));
    }
    // The search is case-sensitive on purpose: only az's own deprecation warnings are excused.
    const std::string unexcused = UnexcusedErrorOutput(outcome, dialect);
    if (!unexcused.empty() && unexcused.find("deprecated") == std::string::npos) {
        SuggestGraphDialect(outcome, dialect);
        return Fail(std::move(outcome.err));
    }
    return std::move(outcome.out);
}

}  // namespace quenda
