#include "terminal/terminal.hpp"

#include "core/interrupt.hpp"
#include "base/unique_fd.hpp"
#include "support/fixtures/terminal/pty.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using testing::PseudoTerminal;

// The reader's settings are in force: echo off, and the kernel assembling lines.
bool readingSettings(const termios& t) { return (t.c_lflag & ECHO) == 0 && (t.c_lflag & ICANON) != 0; }

// Reads a password on a thread, types `typed` once the reader switched echo off, and returns
// what was read. A reader that stays blocked is released with an interrupt so the test cannot hang.
Result<std::string> typeAndRead(PseudoTerminal& pty, std::string_view typed) {
    auto reader = std::async(std::launch::async, [&pty] { return ReadPasswordLine(pty.Slave()); });
    EXPECT_TRUE(pty.WaitForSettings(readingSettings)) << "echo was not switched off while reading";
    pty.Type(typed);
    if (reader.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "the reader did not finish";
        RaiseInterruptForTest(SIGINT);
    }
    return reader.get();
}

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override { resetInterruptForTest(); }
    void TearDown() override { resetInterruptForTest(); }
};

TEST_F(TerminalTest, ReadsOneLineWithEchoOffAndRestoresTheTerminal) {
    struct Case {
        std::string name;
        std::string typed;
        std::string want;
    };
    const Case cases[] = {
        {"line feed ends the line", "secret\n", "secret"},
        {"Enter sending a carriage return ends the line", "secret\r", "secret"},
        // ctrl-V puts a carriage return into the line as it is; it is dropped.
        {"carriage return inside dropped", "se\x16\rcret\x16\r\n", "secret"},
        {"blanks kept for the caller", "  pass word \n", "  pass word "},
        {"empty line", "\n", ""},
        {"only the first line", "first\nsecond\n", "first"},
        // ctrl-D after characters hands them over; a second one on the empty rest is end of input.
        {"end of input after characters", "abc\x04\x04", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal pty;
        const termios before = pty.SlaveSettings();
        ASSERT_TRUE(before.c_lflag & ECHO);

        auto line = typeAndRead(pty, c.typed);
        ASSERT_TRUE(line.has_value()) << line.error().Text();
        EXPECT_EQ(*line, c.want);
        const termios after = pty.SlaveSettings();
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(pty.ReadAvailable(100ms), "") << "the password was echoed";
    }
}

TEST_F(TerminalTest, EndOfInputBeforeAnyCharacterFails) {
    const std::string typedCases[] = {"\x04", "\x16\r\x04\x04"};  // a dropped carriage return is no character
    for (const auto& typed : typedCases) {
        SCOPED_TRACE(::testing::PrintToString(typed));
        PseudoTerminal pty;
        auto line = typeAndRead(pty, typed);
        ASSERT_FALSE(line.has_value());
        EXPECT_EQ(line.error().Text(), "end of input before a password was read");
        EXPECT_TRUE(pty.EchoOn());
    }
}

TEST_F(TerminalTest, TextAfterTheLineStaysForTheNextReader) {
    PseudoTerminal pty;
    auto first = typeAndRead(pty, "one\ntwo\n");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, "one");
    auto second = ReadPasswordLine(pty.Slave());  // "two\n" is already queued
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, "two");
}

TEST_F(TerminalTest, TerminalInRawModeStillEndsTheLineAndGetsItsModeBack) {
    PseudoTerminal pty;
    termios raw = pty.SlaveSettings();
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &raw), 0);

    auto line = typeAndRead(pty, "pw\r");
    ASSERT_TRUE(line.has_value()) << line.error().Text();
    EXPECT_EQ(*line, "pw");
    const termios after = pty.SlaveSettings();
    EXPECT_EQ(after.c_lflag, raw.c_lflag);
    EXPECT_EQ(after.c_iflag, raw.c_iflag);
}

TEST_F(TerminalTest, InterruptWhileReadingFailsAndRestoresTheTerminal) {
    PseudoTerminal pty;
    auto reader = std::async(std::launch::async, [&pty] { return ReadPasswordLine(pty.Slave()); });
    ASSERT_TRUE(pty.WaitForSettings(readingSettings));
    pty.Type("half a passw");
    RaiseInterruptForTest(SIGINT);
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    auto line = reader.get();
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error().Text(), "interrupted");
    EXPECT_EQ(line.error().Text().find("passw"), std::string::npos);
    EXPECT_TRUE(pty.EchoOn());
}

TEST_F(TerminalTest, NonTerminalFails) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    ASSERT_EQ(::write(writeEnd.get(), "secret\n", 7), 7);

    EXPECT_FALSE(IsTerminal(readEnd.get()));
    auto line = ReadPasswordLine(readEnd.get());
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error().Text(), "file descriptor " + std::to_string(readEnd.get()) + " is not a terminal");

    PseudoTerminal pty;
    EXPECT_TRUE(IsTerminal(pty.Slave()));
}

// The helper other tests use to run the binary on a terminal.
TEST(PseudoTerminalRun, ProgramTalksThroughItsControllingTerminal) {
    auto run = testing::RunOnTerminal(
        {"/bin/sh", "-c", "tty; printf 'name? '; read v; echo \"[$v]\"; exit 3"}, {"PATH=/usr/bin:/bin"},
        [](PseudoTerminal& pty) {
            ASSERT_TRUE(pty.ReadUntil("name? "));
            pty.Type("abc\n");
        });
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.output.find("/dev/pts/"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("name? abc\r\n[abc]\r\n"), std::string::npos) << run.output;
}

TEST(PseudoTerminalRun, ProgramThatNeverEndsIsKilledAtTheLimit) {
    auto run = testing::RunOnTerminal({"/bin/sleep", "30"}, {}, {}, 300ms);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.termSignal, SIGKILL);
}

}  // namespace
}  // namespace quenda
