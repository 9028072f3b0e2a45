#pragma once
// How a run ended early: the one fatal line to write and which of the two loggers writes it.
// Workflows and handlers return it instead of ending the process, so that their own objects
// (secret files, child processes, threads' shared state) are released before the one place that
// writes the line and exits.

#include "base/line_text.hpp"

#include <expected>
#include <string>
#include <utility>

namespace quenda {

struct EarlyEnd {
    // Which logger writes the one fatal line; None when the run has already written what the
    // user needs to see and only the exit status is left.
    enum class Logger { None, Main, Plain };

    Logger logger = Logger::Main;
    std::string message;
    int exitStatus = 1;  // used when no line is written; a fatal line always means 1

    [[nodiscard]] static EarlyEnd MainFatal(std::string message) { return {Logger::Main, std::move(message), 1}; }
    [[nodiscard]] static EarlyEnd PlainFatal(std::string message) { return {Logger::Plain, std::move(message), 1}; }
    [[nodiscard]] static EarlyEnd ExitStatus(int status) { return {Logger::None, {}, status}; }
    // Whatever step the interrupt cut short, and whatever that step made of it, the user hears
    // only that the run was interrupted, from the logger the workflow writes its fatal lines with.
    [[nodiscard]] static EarlyEnd Interrupted(Logger logger) { return {logger, "interrupted", 1}; }
};

// How every workflow ends: success, or the early end that the one place ending the process writes.
using WorkflowEnd = std::expected<void, EarlyEnd>;

// Early returns of a fatal line.
[[nodiscard]] inline std::unexpected<EarlyEnd> MainFatal(std::string message) {
    return std::unexpected(EarlyEnd::MainFatal(std::move(message)));
}
[[nodiscard]] inline std::unexpected<EarlyEnd> PlainFatal(std::string message) {
    return std::unexpected(EarlyEnd::PlainFatal(std::move(message)));
}
[[nodiscard]] inline std::unexpected<EarlyEnd> InterruptedEnd(EarlyEnd::Logger logger) {
    return std::unexpected(EarlyEnd::Interrupted(logger));
}

// The end with its fatal line trimmed and escaped (TrimmedForLine), for the workflows whose
// fatal lines carry az's and Azure's text: az's trailing line feed does not break the line in
// two, and nothing in it can add a line or steer the terminal.
[[nodiscard]] inline WorkflowEnd FatalLineOnOneLine(WorkflowEnd end) {
    if (!end && end.error().logger != EarlyEnd::Logger::None) end.error().message = TrimmedForLine(end.error().message);
    return end;
}

}  // namespace quenda
