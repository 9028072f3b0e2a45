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

    std::chrono::seconds waited{0};
    // The pause before the next look, the phase beside the bar; false when an interrupt came.
    auto pauseBeforeNextLook = [&](ProgressPhase phase) {
        if (!display) display.emplace(steps, terminal, started);
        display->SetPhase(std::move(phase));
        const std::chrono::seconds pause = std::min(DomainPollInterval, timeout - waited);
        Pause(pause);
        if (InterruptRequested()) return false;
        waited += pause;
        display->Advance();
        return true;
    };
    int failedLooks = 0;
    for (;;) {
        Result<ManagedDomain> read = ReadManagedDomain(domainServicesId);
        // A read cut short by the interrupt fails in its own words; the interrupt is the news.
        if (InterruptRequested()) return ended(Kind::Interrupted);
        if (!read) {
            if (++failedLooks >= MaxFailedLooks || waited >= timeout) {
                DomainWaitEnd end = ended(Kind::ReadFailed);
                end.error = std::move(read).error();
                return end;
            }
            if (!pauseBeforeNextLook({"looking again after a failed read", ""})) return ended(Kind::Interrupted);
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
        if (waited >= timeout) {
            DomainWaitEnd end = ended(Kind::TimedOut, std::move(*read));
            end.awaited = std::move(verdict.awaited);
            return end;
        }
        if (!pauseBeforeNextLook(std::move(verdict.phase))) return ended(Kind::Interrupted, std::move(*read));
    }
}

}  // namespace quenda
