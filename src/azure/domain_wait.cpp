#include "azure/domain_wait.hpp"

#include "core/clock.hpp"
#include "core/interrupt.hpp"
#include "core/pause.hpp"
#include "core/std_streams.hpp"

#include <algorithm>
#include <utility>

namespace quenda {

DomainWaitEnd WaitForDomain(const std::string& domainServicesId, std::chrono::seconds timeout,
                            const DomainJudge& judge, ProgressTerminal terminal) {
    using Kind = DomainWaitEnd::Kind;
    const auto steps = (timeout + DomainPollInterval - std::chrono::seconds(1)) / DomainPollInterval;
    // Shown from the first pause on: a domain ready at the first look has nothing to show. Its
    // time counts from the first look, which the user has waited for as well.
    const Clock::TimePoint started = CurrentClock().Now();
    std::optional<ProgressDisplay> display;
    auto ended = [&display, &terminal](Kind kind, std::optional<ManagedDomain> domain = std::nullopt) {
        if (display) {
            display->Finish();
            // Off a terminal the drawings end in no line feed: the line that follows the wait
            // (its fatal line, an info line) would be glued to the last one.
            if (!terminal.terminal) (void)WriteAll(terminal.fd, "\n");
        }
        DomainWaitEnd end;
        end.kind = kind;
        end.domain = std::move(domain);
        return end;
    };

    // The whole wait ends here, a look that az has not answered by then included.
    const ChildDeadline deadline = ChildDeadline::Total(timeout);
    std::optional<ManagedDomain> lastRead;
    std::string lastAwaited = "a first reading of the managed domain (az had not answered)";
    auto timedOut = [&]() {
        DomainWaitEnd end = ended(Kind::TimedOut, std::move(lastRead));
        end.awaited = std::move(lastAwaited);
        return end;
    };
    // Counted beside the deadline: the pause seam of a test takes no time.
    std::chrono::milliseconds waited{0};
    auto timeIsUp = [&] { return waited >= timeout || deadline.Due(); };
    // The pause before the next look, the phase beside the bar; false when an interrupt came.
    auto pauseBeforeNextLook = [&](ProgressPhase phase) {
        if (!display) display.emplace(steps, terminal, started);
        display->SetPhase(std::move(phase));
        const std::chrono::milliseconds pause =
            std::min({std::chrono::milliseconds(DomainPollInterval), timeout - waited, deadline.Left()});
        Pause(pause);
        if (InterruptRequested()) return false;
        waited += pause;
        display->Advance();
        return true;
    };
    int failedLooks = 0;
    for (;;) {
        Result<ManagedDomain> read = ReadManagedDomain(domainServicesId, deadline);
        // A read cut short by the interrupt fails in its own words; the interrupt is the news.
        if (InterruptRequested()) return ended(Kind::Interrupted);
        // A look the deadline ended says nothing of the domain: the last one that came back does.
        if (!read && deadline.Due()) return timedOut();
        if (!read) {
            // The time running out after a failed look ends the wait with that look's error.
            auto readFailed = [&read, &ended] {
                DomainWaitEnd end = ended(Kind::ReadFailed);
                end.error = std::move(read).error();
                return end;
            };
            if (++failedLooks >= MaxFailedLooks) return readFailed();
            if (!pauseBeforeNextLook({"looking again after a failed read", ""})) return ended(Kind::Interrupted);
            if (timeIsUp()) return readFailed();
            continue;
        }
        failedLooks = 0;
        DomainVerdict verdict = judge(*read);
        if (InterruptRequested()) return ended(Kind::Interrupted, std::move(*read));
        switch (verdict.kind) {
            case DomainVerdict::Kind::Done: return ended(Kind::Done, std::move(*read));
            case DomainVerdict::Kind::Failed: return ended(Kind::Failed, std::move(*read));
            case DomainVerdict::Kind::Waiting: break;
        }
        lastRead = std::move(*read);
        lastAwaited = std::move(verdict.awaited);
        if (timeIsUp()) return timedOut();
        if (!pauseBeforeNextLook(std::move(verdict.phase))) return ended(Kind::Interrupted, std::move(lastRead));
        if (timeIsUp()) return timedOut();
    }
}

}  // namespace quenda
