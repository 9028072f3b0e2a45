#include "support/fakes/fake_clock.hpp"

#include "base/unique_fd.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quenda::testing {

namespace {

using Millis = std::chrono::milliseconds;
constexpr auto Patience = std::chrono::seconds(10);

}  // namespace

// Named (not file-local): the shared state, declared in the header, points at them.
class FakeTicker;
class FakeAlarm;

struct FakeClockState {
    // Mutex that protects every member below and the tickers' and alarms' own fields.
    std::mutex mutex;
    // Woken whenever the time moves, a ticker starts, stops or enters or leaves Wait, or an
    // alarm is set or goes.
    std::condition_variable changed;
    Millis now{0};
    std::vector<FakeTicker*> tickers;
    std::vector<FakeAlarm*> alarms;
    std::size_t alarmsMade = 0;
};

// Ticks at start + period, start + 2 periods, ... of the fake time.
class FakeTicker final : public Ticker {
public:
    FakeTicker(std::shared_ptr<FakeClockState> state, Millis period) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        period_ = std::max(period, Millis(1));
        next_ = state_->now + period_;
        state_->tickers.push_back(this);
        state_->changed.notify_all();
    }
    ~FakeTicker() override {
        std::lock_guard lock(state_->mutex);
        std::erase(state_->tickers, this);
        state_->changed.notify_all();
    }

    bool Wait() override {
        std::unique_lock lock(state_->mutex);
        waiting_ = true;
        state_->changed.notify_all();
        state_->changed.wait(lock, [this] { return stopped_ || state_->now >= next_; });
        waiting_ = false;
        state_->changed.notify_all();
        if (stopped_) return false;
        while (next_ <= state_->now) next_ += period_;
        return true;
    }

    void Stop() override {
        std::lock_guard lock(state_->mutex);
        stopped_ = true;
        state_->changed.notify_all();
    }

    // Called with the state's mutex held.
    [[nodiscard]] bool settled() const { return stopped_ || (waiting_ && next_ > state_->now); }

private:
    std::shared_ptr<FakeClockState> state_;
    Millis period_{1};
    Millis next_{0};
    bool waiting_ = false;
    bool stopped_ = false;
};

class FakeAlarm final : public Alarm {
public:
    FakeAlarm(std::shared_ptr<FakeClockState> state, Millis after)
        : state_(std::move(state)), event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!event_.valid()) ADD_FAILURE() << "fake clock: no eventfd for an alarm";
        std::lock_guard lock(state_->mutex);
        deadline_ = state_->now + std::max(after, Millis(0));
        state_->alarms.push_back(this);
        ++state_->alarmsMade;
        fireIfDue();
        state_->changed.notify_all();
    }
    ~FakeAlarm() override {
        std::lock_guard lock(state_->mutex);
        std::erase(state_->alarms, this);
        state_->changed.notify_all();
    }

    int Fd() const override { return event_.get(); }
    int PollTimeoutMs() const override { return Due() ? 0 : -1; }
    bool Due() const override {
        std::lock_guard lock(state_->mutex);
        return fired_;
    }
    Millis Left() const override {
        std::lock_guard lock(state_->mutex);
        return std::max(deadline_ - state_->now, Millis(0));
    }

    // Called with the state's mutex held.
    void fireIfDue() {
        if (fired_ || state_->now < deadline_) return;
        fired_ = true;
        const std::uint64_t one = 1;
        // The descriptor stays readable from here on: nothing reads it.
        [[maybe_unused]] auto n = ::write(event_.get(), &one, sizeof one);
    }
    [[nodiscard]] bool pending() const { return !fired_; }

private:
    std::shared_ptr<FakeClockState> state_;
    UniqueFd event_;
    Millis deadline_{0};
    bool fired_ = false;
};

namespace {

// Called with the state's mutex held.
std::size_t pendingAlarms(const FakeClockState& state) {
    return static_cast<std::size_t>(std::ranges::count_if(state.alarms, [](const FakeAlarm* a) { return a->pending(); }));
}

}  // namespace

FakeClock::FakeClock() : state_(std::make_shared<FakeClockState>()) { SetClockForTest(this); }

FakeClock::~FakeClock() { SetClockForTest(nullptr); }

std::unique_ptr<Ticker> FakeClock::StartTicker(Millis period) { return std::make_unique<FakeTicker>(state_, period); }

std::unique_ptr<Alarm> FakeClock::SetAlarm(Millis after) { return std::make_unique<FakeAlarm>(state_, after); }

void FakeClock::Advance(Millis step) {
    std::lock_guard lock(state_->mutex);
    state_->now += std::max(step, Millis(0));
    for (FakeAlarm* alarm : state_->alarms) alarm->fireIfDue();
    state_->changed.notify_all();
}

bool FakeClock::WaitUntilSettled() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, Patience, [this] {
        return std::ranges::all_of(state_->tickers, [](const FakeTicker* t) { return t->settled(); });
    });
}

bool FakeClock::Step(Millis step) {
    Advance(step);
    return WaitUntilSettled();
}

bool FakeClock::WaitForPendingAlarms(std::size_t count) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, Patience, [&] { return pendingAlarms(*state_) >= count; });
}

bool FakeClock::WaitForNoPendingAlarm() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, Patience, [&] { return pendingAlarms(*state_) == 0; });
}

bool FakeClock::WaitForAlarmsMade(std::size_t count) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, Patience, [&] { return state_->alarmsMade >= count; });
}

std::size_t FakeClock::PendingAlarms() const {
    std::lock_guard lock(state_->mutex);
    return pendingAlarms(*state_);
}

Clock::TimePoint FakeClock::Now() const { return TimePoint() + Elapsed(); }

Millis FakeClock::Elapsed() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

}  // namespace quenda::testing
