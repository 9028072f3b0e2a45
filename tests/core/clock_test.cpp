#include "core/clock.hpp"

#include "support/fakes/fake_clock.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

TEST(ClockTest, RealTickerTicksOnItsPeriodAndStopWakesTheWaiterAtOnce) {
    // Taken before the ticker starts: its first tick is one period after its own start.
    auto start = SteadyClock::now();
    auto ticker = CurrentClock().StartTicker(20ms);
    EXPECT_TRUE(ticker->Wait());
    EXPECT_GE(SteadyClock::now() - start, 20ms);

    // A stop from another thread ends a wait that would otherwise last an hour.
    auto slow = CurrentClock().StartTicker(1h);
    bool ticked = true;
    std::thread waiter([&] { ticked = slow->Wait(); });
    slow->Stop();
    waiter.join();
    EXPECT_FALSE(ticked);
    EXPECT_FALSE(slow->Wait()) << "stopped for good";
}

TEST(ClockTest, RealAlarmTellsPollHowLongToWait) {
    auto now = CurrentClock().SetAlarm(0ms);
    EXPECT_TRUE(now->Due());
    EXPECT_EQ(now->PollTimeoutMs(), 0);
    EXPECT_EQ(now->Fd(), -1);

    auto later = CurrentClock().SetAlarm(1h);
    EXPECT_FALSE(later->Due());
    EXPECT_EQ(later->PollTimeoutMs(), 60'000) << "capped: poll looks again later";
}

// The shape of a redraw loop: draw on every tick until stopped, then once more; stopping
// waits for that last drawing.
class Drawer {
public:
    explicit Drawer(std::chrono::milliseconds period) : ticker_(CurrentClock().StartTicker(period)) {
        thread_ = std::thread([this] {
            while (ticker_->Wait()) ++drawings;
            ++drawings;
            finished = true;
        });
    }
    void Finish() {
        ticker_->Stop();
        thread_.join();
    }
    std::atomic<int> drawings{0};
    std::atomic<bool> finished{false};

private:
    std::unique_ptr<Ticker> ticker_;
    std::thread thread_;
};

TEST(FakeClockTest, DrivesATickerStepByStep) {
    testing::FakeClock clock;
    Drawer drawer(200ms);
    ASSERT_TRUE(clock.WaitUntilSettled());
    EXPECT_EQ(drawer.drawings, 0);

    ASSERT_TRUE(clock.Step(199ms));
    EXPECT_EQ(drawer.drawings, 0);
    ASSERT_TRUE(clock.Step(1ms));
    EXPECT_EQ(drawer.drawings, 1);
    ASSERT_TRUE(clock.Step(200ms));
    EXPECT_EQ(drawer.drawings, 2);
    // Ticks missed while the drawer was behind come as one, and the grid stays.
    ASSERT_TRUE(clock.Step(650ms));
    EXPECT_EQ(drawer.drawings, 3);
    ASSERT_TRUE(clock.Step(150ms));
    EXPECT_EQ(drawer.drawings, 4);

    drawer.Finish();
    EXPECT_TRUE(drawer.finished);
    EXPECT_EQ(drawer.drawings, 5);
    EXPECT_EQ(clock.Elapsed(), 1200ms);
}

TEST(FakeClockTest, AlarmFiresItsDescriptorWhenTheTimeComes) {
    testing::FakeClock clock;
    auto alarm = clock.SetAlarm(3s);
    EXPECT_EQ(clock.PendingAlarms(), 1u);
    pollfd fd{alarm->Fd(), POLLIN, 0};
    clock.Advance(2999ms);
    EXPECT_FALSE(alarm->Due());
    EXPECT_EQ(::poll(&fd, 1, 0), 0);
    EXPECT_EQ(alarm->PollTimeoutMs(), -1);

    clock.Advance(1ms);
    EXPECT_TRUE(alarm->Due());
    EXPECT_EQ(::poll(&fd, 1, 0), 1);
    EXPECT_EQ(alarm->PollTimeoutMs(), 0);
    EXPECT_EQ(clock.PendingAlarms(), 0u);

    EXPECT_TRUE(clock.SetAlarm(0ms)->Due()) << "due at once";
}

}  // namespace
}  // namespace quenda
