#include "core/main_logger.hpp"

#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/terminal/pty.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <regex>
#include <string>

namespace quenda {
namespace {

// Everything written to a pipe's write end, read back after the writer is done.
class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe() {
        ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    int Writer() const { return fds_[1]; }
    std::string Drain() {
        ::close(fds_[1]);
        fds_[1] = -1;
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    int fds_[2];
};

class MainLoggerTest : public ::testing::Test {
protected:
    MainLogger logger;
};

TEST_F(MainLoggerTest, TextLinesWhenTheOutputIsNoTerminal) {
    Pipe pipe;
    logger.SetOutput(pipe.Writer());
    logger.Info("deployment started");
    logger.Error("bad");
    const std::string out = pipe.Drain();
    EXPECT_TRUE(std::regex_match(out, std::regex("time=\"[0-9T:+-]+(Z|[+-][0-9]{2}:[0-9]{2})\" level=info "
                                                 "msg=\"deployment started\"\n"
                                                 "time=\"[^\"]+\" level=error msg=bad\n")))
        << out;
}

TEST_F(MainLoggerTest, SwitchesToJsonAndBack) {
    Pipe pipe;
    logger.SetOutput(pipe.Writer());
    logger.SetJson(true);
    logger.Infof("{} groups <made>", 9);
    logger.SetJson(false);
    logger.Info("text");
    const std::string out = pipe.Drain();
    EXPECT_TRUE(std::regex_match(
        out, std::regex(R"(\{"level":"info","msg":"9 groups \\u003cmade\\u003e","time":"[^"]+"\}\n)"
                        "time=\"[^\"]+\" level=info msg=text\n")))
        << out;
}

TEST_F(MainLoggerTest, ColouredLinesOnATerminal) {
    testing::ScopedEnv term("TERM", "xterm");
    testing::ScopedEnv noColor("NO_COLOR", std::nullopt);
    testing::PseudoTerminal terminal;
    logger.SetOutput(terminal.Slave());
    logger.Info("on a terminal");
    logger.Error("failed");
    ASSERT_TRUE(terminal.ReadUntil("failed"));
    terminal.ReadAvailable();
    // The terminal turns each line end into CR LF.
    EXPECT_TRUE(std::regex_match(terminal.Transcript(),
                                 std::regex("\x1b\\[36mINFO\x1b\\[0m\\[[0-9]{4,}\\] on a terminal {31} \r\n"
                                            "\x1b\\[31mERRO\x1b\\[0m\\[[0-9]{4,}\\] failed {38} \r\n")))
        << terminal.Transcript();
}

// The terminal's layout stays; only the colour codes go.
TEST_F(MainLoggerTest, NoColourOnATerminalWhenNoColorIsSetOrTheTerminalIsDumb) {
    struct Case {
        const char* name;
        const char* term;
        std::optional<std::string> noColor;
    };
    const Case cases[] = {{"NO_COLOR", "xterm", "1"}, {"TERM=dumb", "dumb", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnv term("TERM", c.term);
        testing::ScopedEnv noColor("NO_COLOR", c.noColor);
        testing::PseudoTerminal terminal;
        logger.SetOutput(terminal.Slave());
        logger.Error("failed");
        ASSERT_TRUE(terminal.ReadUntil("failed"));
        terminal.ReadAvailable();
        EXPECT_TRUE(std::regex_match(terminal.Transcript(), std::regex("ERRO\\[[0-9]{4,}\\] failed {38} \r\n")))
            << terminal.Transcript();
    }
}

TEST_F(MainLoggerTest, JsonLinesAreNeverColoured) {
    testing::PseudoTerminal terminal;
    logger.SetOutput(terminal.Slave());
    logger.SetJson(true);
    logger.Info("plain");
    ASSERT_TRUE(terminal.ReadUntil("}"));
    EXPECT_EQ(terminal.Transcript().find('\x1b'), std::string::npos);
    EXPECT_EQ(terminal.Transcript().rfind(R"({"level":"info","msg":"plain","time":)", 0), 0u);
}

TEST_F(MainLoggerTest, FatalWritesTheLineAndExitsWithStatusOne) {
    EXPECT_EXIT(
        {
            logger.SetOutput(2);
            logger.Fatal("cannot go on");
        },
        ::testing::ExitedWithCode(1), "level=fatal msg=\"cannot go on\"");
}

TEST_F(MainLoggerTest, ReportsALineThatCannotBeWritten) {
    EXPECT_EXIT(
        {
            int fds[2];
            if (::pipe(fds) != 0) std::abort();
            ::close(fds[1]);
            logger.SetOutput(fds[0]);  // a read end: every write fails
            logger.Info("lost");
            logger.Info("lost again");
            std::exit(7);  // the program goes on after the failure
        },
        ::testing::ExitedWithCode(7), "Failed to write to log, Bad file descriptor\nFailed to write to log, ");
}

TEST(PlainLoggerTest, WritesDateTimeAndMessage) {
    PlainLogger logger;
    Pipe pipe;
    logger.SetOutput(pipe.Writer());
    logger.Print("watcher error: gone");
    const std::string out = pipe.Drain();
    EXPECT_TRUE(std::regex_match(out, std::regex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                                 "watcher error: gone\n")))
        << out;
    EXPECT_EXIT(logger.Fatal("no watch"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace quenda
