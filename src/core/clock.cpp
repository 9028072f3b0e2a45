#include "core/clock.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quenda {
namespace {

using SteadyClock = std::chrono::steady_clock;

class SteadyTicker final : public Ticker {
public:
    // A zero period would never move the next tick forward.
    explicit SteadyTicker(std::chrono::milliseconds period)
        : period_(std::max(period, std::chrono::milliseconds(1))), next_(SteadyClock::now() + period_) {}

    bool Wait() override {
        std::unique_lock lock(mutex_);
        if (stopWake_.wait_until(lock, next_, [this] { return stopped_; })) return false;
        // A late waiter gets one tick, and the next one stays on the period's grid.
        const auto now = SteadyClock::now();
        while (next_ <= now) next_ += period_;
        return true;
    }

    void Stop() override {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stopWake_.notify_all();
    }

private:
    const std::chrono::milliseconds period_;
    // Mutex that protects next_ and stopped_.
    std::mutex mutex_;
    std::condition_variable stopWake_;
    SteadyClock::time_point next_;
    bool stopped_ = false;
};

class SteadyAlarm final : public Alarm {
public:
    explicit SteadyAlarm(std::chrono::milliseconds after) : deadline_(SteadyClock::now() + after) {}

    int Fd() const override { return -1; }
    int PollTimeoutMs() const override {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now()).count();
        // poll's timeout is an int; a far deadline is simply looked at again later.
        return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
    }
    bool Due() const override { return SteadyClock::now() >= deadline_; }
    std::chrono::milliseconds Left() const override {
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now()),
                        std::chrono::milliseconds(0));
    }

private:
    SteadyClock::time_point deadline_;
};

class SteadyClockSource final : public Clock {
public:
    TimePoint Now() const override { return SteadyClock::now(); }
    std::unique_ptr<Ticker> StartTicker(std::chrono::milliseconds period) override {
        return std::make_unique<SteadyTicker>(period);
    }
    std::unique_ptr<Alarm> SetAlarm(std::chrono::milliseconds after) override {
        return std::make_unique<SteadyAlarm>(after);
    }
};

std::atomic<Clock*> clockOverride{nullptr};

}  // namespace

Clock& CurrentClock() {
    if (Clock* fake = clockOverride.load()) return *fake;
    static SteadyClockSource real;
    return real;
}

void SetClockForTest(Clock* clock) { clockOverride.store(clock); }

}  // namespace quenda
