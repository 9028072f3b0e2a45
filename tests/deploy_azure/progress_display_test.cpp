#include "deploy_azure/progress_display.hpp"

#include "base/unique_fd.hpp"
#include "deploy_azure/progress_drawing.hpp"
#include "support/fakes/fake_clock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace quenda {
namespace {

using namespace std::chrono_literals;

constexpr int Width = 40;
constexpr std::int64_t Total = 330;

// The display draws into a pipe whose reading end never blocks, so a test sees exactly what
// has been written by the time it looks.
class ProgressDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
        ASSERT_EQ(::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK), 0);
    }

    [[nodiscard]] ProgressTerminal terminal() const {
        ProgressTerminal facts;
        facts.fd = writeEnd.get();
        facts.width = Width;
        facts.terminal = true;
        // Without colour the percentage's random colour leaves no trace, so drawings compare whole.
        facts.colour = false;
        return facts;
    }

    // Everything written since the last look.
    [[nodiscard]] std::string written() const {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

    [[nodiscard]] static std::string drawing(std::int64_t value, std::uint64_t markerStep, bool finished = false) {
        ProgressFrame frame;
        frame.Width = Width;
        frame.Value = value;
        frame.Total = Total;
        frame.MarkerStep = markerStep;
        frame.Finished = finished;
        frame.Terminal = true;
        frame.Colour = false;
        return DrawProgress(frame);
    }

    UniqueFd readEnd;
    UniqueFd writeEnd;
};

TEST_F(ProgressDisplayTest, DrawsOncePerTickFromTheFirstPeriodOnAndOnceMoreWhenFinished) {
    testing::FakeClock clock;
    ProgressDisplay display(Total, terminal());

    ASSERT_TRUE(clock.Step(199ms));
    EXPECT_EQ(written(), "") << "nothing before the first 200 ms";
    ASSERT_TRUE(clock.Step(1ms));
    EXPECT_EQ(written(), drawing(0, 0));

    display.Advance();
    display.Advance();
    EXPECT_EQ(display.Value(), 2);
    EXPECT_EQ(written(), "") << "advancing alone draws nothing";
    ASSERT_TRUE(clock.Step(200ms));
    EXPECT_EQ(written(), drawing(2, 1)) << "the marker turns one further";
    // Ticks that came due while the thread was busy are one drawing, not a backlog.
    ASSERT_TRUE(clock.Step(600ms));
    EXPECT_EQ(written(), drawing(2, 2));
    ASSERT_TRUE(clock.Step(200ms));
    EXPECT_EQ(written(), drawing(2, 3));
    ASSERT_TRUE(clock.Step(200ms));
    EXPECT_EQ(written(), drawing(2, 4)) << "the fifth drawing is back at the first marker";

    for (std::int64_t i = 2; i < Total; ++i) display.Advance();
    display.Finish();
    // Finish returned, so the last drawing is already in the pipe: no waiting here.
    const std::string last = written();
    EXPECT_EQ(last, drawing(Total, 5, true));
    EXPECT_TRUE(last.ends_with("100.00%\n")) << last;

    ASSERT_TRUE(clock.Step(1s));
    EXPECT_EQ(written(), "") << "no drawing after the finish";
    display.Finish();
    EXPECT_EQ(written(), "") << "a second finish draws nothing";
}

TEST_F(ProgressDisplayTest, FinishingBeforeTheFirstTickDrawsOnce) {
    testing::FakeClock clock;
    ProgressDisplay display(Total, terminal());
    display.Advance();
    display.Finish();
    EXPECT_EQ(written(), drawing(1, 0, true));
}

// A display given up unfinished (the run ended on a fatal line) must neither block its
// owner's return nor pull its state from under the drawing thread, which goes on drawing.
//
// The thread is detached and nothing can stop it from outside, so this test leaves it
// behind. It parks for good on the fake clock's ticker: the clock's state lives on in the
// ticker, which the thread owns, and once the clock object is gone its time never moves
// again, so the thread never wakes, never writes to the (by then closed) descriptor and
// touches nothing another test owns. A parked thread is harmless when the process ends.
TEST_F(ProgressDisplayTest, DestroyedUnfinishedItLeavesTheThreadDrawingWithoutWaiting) {
    testing::FakeClock clock;
    {
        ProgressDisplay display(Total, terminal());
        display.Advance();
        ASSERT_TRUE(clock.Step(200ms));
        EXPECT_EQ(written(), drawing(1, 0));
    }
    ASSERT_TRUE(clock.Step(200ms));
    EXPECT_EQ(written(), drawing(1, 1)) << "the thread still draws from the state it shares";
}

}  // namespace
}  // namespace quenda
