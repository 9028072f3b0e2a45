#pragma once
// A Clock whose time moves only when the test says so. Installed for the lifetime of the
// object. Tickers and alarms it made stay usable after it is gone (they keep its state), but
// its time no longer moves then.

#include "core/clock.hpp"

#include <chrono>
#include <cstddef>
#include <memory>

namespace quenda::testing {

struct FakeClockState;

class FakeClock final : public Clock {
public:
    FakeClock();
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // The fake time: a fixed start plus Elapsed().
    [[nodiscard]] TimePoint Now() const override;
    [[nodiscard]] std::unique_ptr<Ticker> StartTicker(std::chrono::milliseconds period) override;
    // An alarm whose descriptor (an eventfd) becomes readable when the time reaches it.
    [[nodiscard]] std::unique_ptr<Alarm> SetAlarm(std::chrono::milliseconds after) override;

    // Moves the time forward and returns at once: tickers with a tick due wake up, alarms
    // that came due fire.
    void Advance(std::chrono::milliseconds step);
    // Waits until every ticker is stopped or back in Wait with no tick due, that is until the
    // threads that wait on tickers have done what the last ticks asked of them. A ticker that
    // no thread waits on keeps this waiting: false after ten seconds.
    [[nodiscard]] bool WaitUntilSettled();
    // Advance, then WaitUntilSettled.
    [[nodiscard]] bool Step(std::chrono::milliseconds step);
    // Waits until at least count alarms are set and not yet due; false after ten seconds.
    [[nodiscard]] bool WaitForPendingAlarms(std::size_t count);
    // Waits until no alarm is set and not yet due (one was dropped or fired); false after ten seconds.
    [[nodiscard]] bool WaitForNoPendingAlarm();
    // Waits until at least count alarms have been made since the clock was; false after ten seconds.
    [[nodiscard]] bool WaitForAlarmsMade(std::size_t count);
    [[nodiscard]] std::size_t PendingAlarms() const;
    // How far the time has been moved since the clock was made.
    [[nodiscard]] std::chrono::milliseconds Elapsed() const;

private:
    // Shared with the tickers and alarms, which may outlive the clock.
    std::shared_ptr<FakeClockState> state_;
};

}  // namespace quenda::testing
