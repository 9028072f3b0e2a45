#pragma once
// How long a piece of work lets its children run, handed to the runner with each launch as a
// deadline, and which call it ended, so that the work can name it.

#include "core/clock.hpp"
#include "core/process_runner.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quenda {

// A read-only call of az or openssl answers within seconds (each of check's takes about one);
// two minutes is ample beside a slow network or a token being renewed, and short enough that a
// call that hangs does not hold a run for long.
inline constexpr std::chrono::minutes ReadOnlyCallBound{2};

// A bound on the children of one piece of work: each call gets its own time from its start
// (PerCall), or all of them end by one point in time (Total, from when it is made). Copies share
// one record of the first call the bound ended; they may be used from several threads at once.
// The default bounds nothing.
class ChildDeadline {
public:
    ChildDeadline() = default;
    [[nodiscard]] static ChildDeadline PerCall(std::chrono::milliseconds each);
    [[nodiscard]] static ChildDeadline Total(std::chrono::milliseconds total);

    [[nodiscard]] bool Bounds() const { return state_ != nullptr; }
    // What each call, or the whole, is given.
    [[nodiscard]] std::chrono::milliseconds Length() const;
    // The length in words for a line: "2 minutes", "90 seconds".
    [[nodiscard]] std::string LengthText() const;
    // The deadline of a launch that starts now: a fresh alarm, or the one of the whole; null
    // when nothing is bounded.
    [[nodiscard]] std::shared_ptr<const Alarm> ForLaunch() const;
    // Total: whether the point in time has come, and how long until it does. A PerCall bound is
    // never due as a whole and has its length left; no bound has all the time there is.
    [[nodiscard]] bool Due() const;
    [[nodiscard]] std::chrono::milliseconds Left() const;

    // The name (CallName) of the first call ended at its deadline, if any.
    [[nodiscard]] std::optional<std::string> FirstUnanswered() const;
    void NoteUnanswered(std::string call) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// "az account show", "openssl pkcs12": the program and the words before its first option. Names a
// call in a line without any value it was given, a secret or a user's name among them.
[[nodiscard]] std::string CallName(const ProcessLaunch& launch);

// Runs launch through CurrentProcessRunner() with the deadline's alarm, and notes the call in
// the deadline when it was ended there.
[[nodiscard]] ProcessOutcome RunWithin(ProcessLaunch launch, const ChildDeadline& deadline);

}  // namespace quenda
