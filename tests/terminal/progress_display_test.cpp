#include "terminal/progress_display.hpp"

#include "base/unique_fd.hpp"
#include "terminal/progress_drawing.hpp"
#include "terminal/terminal.hpp"
#include "support/checks/terminal_columns.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fixtures/terminal/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // The same pipe, as a log file or a pipe to a pager would take it.
    [[nodiscard]] ProgressTerminal offTerminal() const {
        ProgressTerminal facts = terminal();
        facts.terminal = false;
        return facts;
    }

    [[nodiscard]] static std::string drawing(std::int64_t value, std::uint64_t markerStep, bool finished = false,
                                             bool onTerminal = true) {
        ProgressFrame frame;
        frame.Width = Width;
        frame.Value = value;
        frame.Total = Total;
        frame.MarkerStep = markerStep;
        frame.Finished = finished;
        frame.Terminal = onTerminal;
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

// ---------------------------------------------------------------------------------------------
// A watch as the workflow plays it: one step every 10 s while the deployment runs, then the
// closing fill (10 ms a step, so 20 steps a drawing) up to the total, then the finish.
// afterTick runs once each tick's drawing is done, with the value that was drawn.

constexpr auto RedrawPeriod = 200ms;
constexpr int TicksPerRunningStep = 50;       // 10 s
constexpr std::int64_t HalfAnHour = 180;      // running steps
constexpr std::int64_t FillStepsPerTick = 20;

void watch(testing::FakeClock& clock, ProgressDisplay& display, std::int64_t runningSteps,
           const std::function<void(std::int64_t drawnValue)>& afterTick) {
    for (std::int64_t step = 0; step < runningSteps; ++step) {
        for (int tick = 0; tick < TicksPerRunningStep; ++tick) {
            ASSERT_TRUE(clock.Step(RedrawPeriod));
            afterTick(display.Value());
        }
        display.Advance();
    }
    while (display.Value() < Total) {
        for (int i = 0; i < FillStepsPerTick && display.Value() < Total; ++i) display.Advance();
        ASSERT_TRUE(clock.Step(RedrawPeriod));
        afterTick(display.Value());
    }
    display.Finish();
}

// Off a terminal the drawings follow one another in a file with nothing between them.
[[nodiscard]] std::vector<std::string> splitDrawings(const std::string& text) {
    const std::string label = "Deploying:";
    std::vector<std::string> drawings;
    for (std::size_t at = text.find(label); at != std::string::npos;) {
        const std::size_t next = text.find(label, at + label.size());
        drawings.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return drawings;
}

// Piped to a log, a drawing every 200 ms would pile up some 9000 drawings in half an hour,
// nearly all of them repeating the one before but for the turning marker. Only a drawing that
// shows something new is written, and the marker turns with the drawings written.
TEST_F(ProgressDisplayTest, OffATerminalHalfAnHourWritesOnlyTheDrawingsThatShowANewValue) {
    testing::FakeClock clock;
    ProgressDisplay display(Total, offTerminal());
    std::string log;
    std::vector<std::int64_t> valuesShown;
    watch(clock, display, HalfAnHour, [&](std::int64_t drawnValue) {
        // Drained each tick, so a display that writes too much cannot fill the pipe and stall.
        log += written();
        if (valuesShown.empty() || valuesShown.back() != drawnValue) valuesShown.push_back(drawnValue);
    });
    ASSERT_FALSE(HasFatalFailure());
    log += written();

    std::vector<std::string> want;
    for (std::size_t i = 0; i < valuesShown.size(); ++i) want.push_back(drawing(valuesShown[i], i, false, false));
    want.push_back(drawing(Total, valuesShown.size(), true, false));
    // 0 to 179 while running, 8 drawings of the fill, the finish: 189 of 9009 drawings due.
    ASSERT_EQ(want.size(), 189u);

    const std::vector<std::string> got = splitDrawings(log);
    ASSERT_EQ(got.size(), want.size()) << "the first drawings written:\n" << log.substr(0, 1000);
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << "drawing " << i;
    }
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_TRUE(log.ends_with("┫  100.00%")) << log.substr(log.size() - 200);
}

// On a terminal each drawing overwrites the one before, so every tick draws, as it always did.
// Two minutes of watching say as much as thirty, at a fifteenth of the pseudo-terminal's traffic.
TEST_F(ProgressDisplayTest, OnATerminalAWatchDrawsAtEveryTick) {
    testing::PseudoTerminal pty;
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &raw), 0);
    // The bytes as the display wrote them, without the terminal's line-feed translation.
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &raw), 0);
    ProgressTerminal facts = terminal();
    facts.fd = pty.Slave();
    facts.terminal = IsTerminal(pty.Slave());
    ASSERT_TRUE(facts.terminal);

    // What the pty passed on of the drawing just made, read until it is all there or 5 s passed.
    std::string got;
    const auto readDrawing = [&](std::size_t size) {
        got.clear();
        while (got.size() < size) {
            pollfd ready{pty.Master(), POLLIN, 0};
            if (::poll(&ready, 1, 5000) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    };

    testing::FakeClock clock;
    ProgressDisplay display(Total, facts);
    std::uint64_t drawings = 0;
    watch(clock, display, 12, [&](std::int64_t drawnValue) {
        const std::string want = drawing(drawnValue, drawings++);
        ASSERT_EQ(readDrawing(want.size()), want) << "drawing " << drawings - 1;
    });
    ASSERT_FALSE(HasFatalFailure());
    const std::string last = drawing(Total, drawings++, true);
    EXPECT_EQ(readDrawing(last.size()), last);
    // 600 ticks while running, 16 of the fill from 12 steps to the total, the finish.
    EXPECT_EQ(drawings, 617u);
}

// ---------------------------------------------------------------------------------------------
// status --wait and renew-cert: a phase, how long Microsoft says it takes, the time waited.

[[nodiscard]] std::string waitDrawing(int width, std::int64_t value, std::uint64_t markerStep, const ProgressPhase& phase,
                                      std::chrono::seconds elapsed, bool onTerminal = true) {
    ProgressFrame frame;
    frame.Width = width;
    frame.Value = value;
    frame.Total = Total;
    frame.MarkerStep = markerStep;
    frame.Terminal = onTerminal;
    frame.Phase = phase.what;
    frame.Estimate = phase.estimate;
    frame.Elapsed = elapsed;
    return DrawProgress(frame);
}

const ProgressPhase SecureLdap{"Running; waiting for secure LDAP", "a few minutes"};

TEST_F(ProgressDisplayTest, TheTimeWaitedCountsFromTheStartItIsGiven) {
    testing::FakeClock clock;
    ProgressTerminal wide = terminal();
    wide.width = 100;
    // The wait's first look came 20 s before the display.
    ProgressDisplay display(Total, wide, clock.Now() - 20s);
    display.SetPhase(SecureLdap);
    ASSERT_TRUE(clock.Step(200ms));
    const std::string first = written();
    EXPECT_EQ(first, waitDrawing(100, 0, 0, SecureLdap, 20s));
    EXPECT_NE(first.find("  Running; waiting for secure LDAP; 20s of a few minutes"), std::string::npos) << first;
    display.Advance();
    ASSERT_TRUE(clock.Step(61s));
    EXPECT_EQ(written(), waitDrawing(100, 1, 1, SecureLdap, 81s));
    display.Finish();
}

// Off a terminal every drawing stays in the log: a time that moved on is no reason for another.
TEST_F(ProgressDisplayTest, OffATerminalTheTimeAloneWritesNoDrawing) {
    testing::FakeClock clock;
    ProgressTerminal facts = offTerminal();
    facts.width = 100;
    ProgressDisplay display(Total, facts, clock.Now());
    display.SetPhase(SecureLdap);
    ASSERT_TRUE(clock.Step(200ms));
    EXPECT_EQ(written(), waitDrawing(100, 0, 0, SecureLdap, 0s, false));
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(clock.Step(200ms));
    EXPECT_EQ(written(), "") << "30 s later, nothing new but the time";
    display.Advance();
    ASSERT_TRUE(clock.Step(200ms));
    EXPECT_EQ(written(), waitDrawing(100, 1, 1, SecureLdap, 30s, false));
    display.Finish();
}

// At 40 columns the phase's words used to push the drawing to 56-67 columns, which the terminal
// wrapped: every redraw then overwrote only the second row and left the first behind. The width
// is read again at every drawing, so a resize mid-run is followed at the next drawing.
TEST_F(ProgressDisplayTest, EveryDrawingFitsTheTerminalAsItIsResized) {
    testing::PseudoTerminal pty;
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &raw), 0);
    pty.Resize(40);
    ProgressTerminal facts = terminal();
    facts.fd = pty.Slave();
    facts.width = 40;  // as read when the display started
    const auto readDrawing = [&](std::size_t size) {
        std::string got;
        while (got.size() < size) {
            pollfd ready{pty.Master(), POLLIN, 0};
            if (::poll(&ready, 1, 5000) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    };

    testing::FakeClock clock;
    ProgressDisplay display(Total, facts, clock.Now());
    const ProgressPhase phases[] = {{"Deploying", "up to an hour"}, SecureLdap,
                                    {"waiting for the certificate", "a few minutes"},
                                    {"looking again after a failed read", ""}};
    std::uint64_t drawings = 0;
    std::chrono::milliseconds elapsed{0};
    for (unsigned short columns : {40, 40, 30, 23, 80, 12}) {
        SCOPED_TRACE(::testing::Message() << columns << " columns");
        pty.Resize(columns);
        for (const ProgressPhase& phase : phases) {
            display.SetPhase(phase);
            ASSERT_TRUE(clock.Step(200ms));
            elapsed += 200ms;
            const std::string want = waitDrawing(columns, 0, drawings++, phase,
                                                 std::chrono::floor<std::chrono::seconds>(elapsed));
            const std::string got = readDrawing(want.size());
            ASSERT_EQ(got, want);
            ASSERT_EQ(testing::TerminalColumnsTaken(got), columns) << got;
        }
    }
    display.Finish();
}

}  // namespace
}  // namespace quenda
