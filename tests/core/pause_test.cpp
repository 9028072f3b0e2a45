#include "core/pause.hpp"

#include "core/interrupt.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>
#include <vector>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

class PauseTest : public ::testing::Test {
protected:
    void SetUp() override { resetInterruptForTest(); }
    void TearDown() override {
        SetPauseForTest({});
        resetInterruptForTest();
    }
};

TEST_F(PauseTest, InstalledPauseReceivesEveryDurationInsteadOfWaiting) {
    std::vector<std::chrono::milliseconds> seen;
    SetPauseForTest([&](std::chrono::milliseconds d) { seen.push_back(d); });
    auto start = SteadyClock::now();
    Pause(10min);
    Pause(250ms);
    EXPECT_LT(SteadyClock::now() - start, 5s);
    EXPECT_EQ(seen, (std::vector<std::chrono::milliseconds>{10min, 250ms}));

    SetPauseForTest({});  // the real pause is back
    start = SteadyClock::now();
    Pause(30ms);
    EXPECT_GE(SteadyClock::now() - start, 30ms);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(PauseTest, InterruptEndsARealPause) {
    RaiseInterruptForTest(SIGINT);
    auto start = SteadyClock::now();
    Pause(10min);
    EXPECT_LT(SteadyClock::now() - start, 5s);

    resetInterruptForTest();
    std::thread interrupter([] {
        std::this_thread::sleep_for(50ms);
        RaiseInterruptForTest(SIGTERM);
    });
    start = SteadyClock::now();
    Pause(10min);
    auto took = SteadyClock::now() - start;
    interrupter.join();
    EXPECT_GE(took, 20ms);  // it did wait for the interrupt
    EXPECT_LT(took, 5s);
}

}  // namespace
}  // namespace quenda
