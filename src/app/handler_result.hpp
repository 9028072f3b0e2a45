#pragma once
// How a subcommand's handler ended. Handlers return instead of ending the process, so their
// own objects (secret files, child processes, threads' shared state) are released before the
// one place that writes the fatal line and exits.

#include <expected>
#include <string>
#include <utility>

namespace quenda {

struct HandlerFailure {
    // Which logger writes the failure's one fatal line, if any.
    enum class Line { None, Main, Plain };

    Line line = Line::Main;
    std::string message;
    int exitStatus = 1;  // used when no line is written; a fatal line always means 1

    [[nodiscard]] static HandlerFailure MainFatal(std::string message) {
        return {Line::Main, std::move(message), 1};
    }
    [[nodiscard]] static HandlerFailure PlainFatal(std::string message) {
        return {Line::Plain, std::move(message), 1};
    }
    // The handler has written what the user needs to see; only the status is left.
    [[nodiscard]] static HandlerFailure ExitStatus(int status) { return {Line::None, {}, status}; }
};

using HandlerResult = std::expected<void, HandlerFailure>;

// Early return of a main-logger fatal line from inside a handler.
[[nodiscard]] inline std::unexpected<HandlerFailure> MainFatal(std::string message) {
    return std::unexpected(HandlerFailure::MainFatal(std::move(message)));
}
[[nodiscard]] inline std::unexpected<HandlerFailure> PlainFatal(std::string message) {
    return std::unexpected(HandlerFailure::PlainFatal(std::move(message)));
}

}  // namespace quenda
