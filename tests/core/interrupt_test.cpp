#include "core/interrupt.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <iterator>

namespace quenda {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override { resetInterruptForTest(); }
    void TearDown() override { resetInterruptForTest(); }
};

TEST_F(InterruptTest, RaisedInterruptSetsTheFlagAndWakesEveryWaiterUntilReset) {
    ASSERT_GE(InterruptFd(), 0);
    EXPECT_FALSE(InterruptRequested());
    EXPECT_EQ(InterruptSignal(), 0);
    EXPECT_FALSE(readable(InterruptFd()));

    RaiseInterruptForTest(SIGTERM);
    EXPECT_TRUE(InterruptRequested());
    EXPECT_EQ(InterruptSignal(), SIGTERM);
    // Stays readable: a second waiter (another thread, a later pause) sees it too.
    EXPECT_TRUE(readable(InterruptFd()));
    EXPECT_TRUE(readable(InterruptFd()));

    resetInterruptForTest();
    EXPECT_FALSE(InterruptRequested());
    EXPECT_FALSE(readable(InterruptFd()));
}

// Installs the real handlers for one test and puts the old ones back afterwards.
class InterruptHandlersTest : public InterruptTest {
protected:
    void SetUp() override {
        InterruptTest::SetUp();
        for (size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], nullptr, &old_[i]);
        InstallInterruptHandlers();
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], &old_[i], nullptr);
        InterruptTest::TearDown();
    }

    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

private:
    struct sigaction old_[std::size(Signals)] {};
};

TEST_F(InterruptHandlersTest, RealSignalsAreCaughtAndRecorded) {
    for (int sig : Signals) {
        SCOPED_TRACE(sig);
        resetInterruptForTest();
        ASSERT_EQ(::raise(sig), 0);  // would end the test program without the handler
        EXPECT_TRUE(InterruptRequested());
        EXPECT_EQ(InterruptSignal(), sig);
        EXPECT_TRUE(readable(InterruptFd()));

        // Without SA_RESTART, a blocking call on the main thread returns EINTR and can look at the flag.
        struct sigaction current {};
        ::sigaction(sig, nullptr, &current);
        EXPECT_EQ(current.sa_flags & SA_RESTART, 0);
    }
}

}  // namespace
}  // namespace quenda
