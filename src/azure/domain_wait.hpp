#pragma once
// Waiting on the managed domain: one look every 30 seconds, behind the progress display, until
// the caller's judgement says it is done or failed, or the time is up.

#include "azure/managed_domain.hpp"
#include "base/error.hpp"
#include "terminal/progress_display.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace quenda {

inline constexpr std::chrono::seconds DomainPollInterval{30};
inline constexpr int MaxFailedLooks = 3;

// What one look at the domain found.
struct DomainVerdict {
    enum class Kind { Waiting, Done, Failed };
    Kind kind = Kind::Waiting;
    ProgressPhase phase;  // while waiting: drawn beside the bar, with the time waited so far
    std::string awaited;  // while waiting: what the time-out's line names as still awaited

    [[nodiscard]] static DomainVerdict Done() { return {Kind::Done, {}, {}}; }
    [[nodiscard]] static DomainVerdict Failed() { return {Kind::Failed, {}, {}}; }
    [[nodiscard]] static DomainVerdict Waiting(ProgressPhase phase, std::string awaited) {
        return {Kind::Waiting, std::move(phase), std::move(awaited)};
    }
};

// How the wait ended, with the last domain read (none when no read succeeded).
struct DomainWaitEnd {
    enum class Kind { Done, Failed, TimedOut, ReadFailed, Interrupted };
    Kind kind = Kind::Done;
    std::optional<ManagedDomain> domain;
    std::string awaited;         // TimedOut: the last look's, or a first reading when none came back
    std::optional<Error> error;  // ReadFailed: why ReadManagedDomain failed
};

using DomainJudge = std::function<DomainVerdict(const ManagedDomain&)>;

// Reads the domain with ReadManagedDomain, judges it, and pauses (through the pause seam) for
// 30 seconds, or what is left of timeout, before the next look; the first look is at once. The
// time-out bounds the whole wait, looks included: an az that has not answered when it runs out
// is ended there (the deadline goes to the runner with each look), and the wait ends TimedOut
// with what the last look that came back found; once the time is up no look starts. The
// display's bar fills with the pauses; it is shown from the first pause on, says how long the
// wait has run since its first look, and is finished, its line ended, on every ending. A failed
// read is looked at again at the next look, as an hour-long wait must outlast a dropped
// connection or a token being renewed; the MaxFailedLooks-th failed read in a row, or one when
// the time is up, ends the wait with its error.
[[nodiscard]] DomainWaitEnd WaitForDomain(const std::string& domainServicesId, std::chrono::seconds timeout,
                                          const DomainJudge& judge, ProgressTerminal terminal);

}  // namespace quenda
