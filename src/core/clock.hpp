#pragma once
// Waiting on the clock from loops that must not hold up a test: a ticker for redraw loops and
// alarms for poll() loops. Fixed pauses of the workflows stay with Pause (core/pause.hpp).

#include <chrono>
#include <memory>

namespace quenda {

// Fires every period from its start until stopped. One thread waits on it; any thread may
// stop it. The owner destroys it only once the waiting thread is done with it.
class Ticker {
public:
    virtual ~Ticker() = default;
    // Blocks until the next tick (true) or until the ticker is stopped (false, at once and from
    // then on). Ticks that came due while the caller was busy are given as one.
    [[nodiscard]] virtual bool Wait() = 0;
    virtual void Stop() = 0;
};

// A one-time deadline that a poll() loop can wait for beside its descriptors.
class Alarm {
public:
    virtual ~Alarm() = default;
    // A descriptor that becomes readable once the alarm is due, or -1 when there is none and
    // PollTimeoutMs alone tells when to look again.
    [[nodiscard]] virtual int Fd() const = 0;
    // The longest poll() may wait before the alarm is due: 0 once due, -1 for no limit.
    [[nodiscard]] virtual int PollTimeoutMs() const = 0;
    [[nodiscard]] virtual bool Due() const = 0;
    // How long until it is due, exactly (PollTimeoutMs may wake a loop early): 0 once due.
    [[nodiscard]] virtual std::chrono::milliseconds Left() const = 0;
};

// The source of tickers, alarms and the time; tests install one whose time they move by hand.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    // Monotonic: only differences between two readings of one clock mean anything.
    [[nodiscard]] virtual TimePoint Now() const = 0;
    [[nodiscard]] virtual std::unique_ptr<Ticker> StartTicker(std::chrono::milliseconds period) = 0;
    [[nodiscard]] virtual std::unique_ptr<Alarm> SetAlarm(std::chrono::milliseconds after) = 0;
};

// The clock every loop uses: the steady clock unless a test installed a fake.
[[nodiscard]] Clock& CurrentClock();
// Installs a fake (not owned); nullptr restores the real clock. Tickers and alarms already
// made keep the clock that made them.
void SetClockForTest(Clock* clock);

}  // namespace quenda
