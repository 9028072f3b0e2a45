#include "core/log_format.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

TEST(LogFormatTest, Rfc3339WritesZoneOffsets) {
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 16, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
    EXPECT_EQ(Rfc3339(t, 0), "2026-12-16T09:05:07Z");
    EXPECT_EQ(Rfc3339(t, 3600), "2026-12-16T09:05:07+01:00");
    EXPECT_EQ(Rfc3339(t, -(9 * 3600 + 30 * 60)), "2026-12-16T09:05:07-09:30");
}

TEST(LogFormatTest, QuotesValuesThatAreNotBare) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"bare word", "deploy-app_1.0/x@y^z+w", "deploy-app_1.0/x@y^z+w"},
        {"empty is quoted", "", R"("")"},
        {"blank", "two words", R"("two words")"},
        {"colon", "a:b", R"("a:b")"},
        {"line end and tab", "a\nb\tc", R"("a\nb\tc")"},
        {"quote and backslash", R"(say "x" \)", R"("say \"x\" \\")"},
        {"control byte", std::string("a\x01", 2), R"("a\x01")"},
        {"printable non-ASCII kept", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"invalid UTF-8 byte", "a\xff", R"("a\xff")"},
        {"line separator escaped", "a\xE2\x80\xA8", R"("a\u2028")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuoteLogValue(c.input), c.want);
    }
}

TEST(LogFormatTest, TextLine) {
    EXPECT_EQ(TextLogLine(LogLevel::Info, "hello world", "2026-12-16T09:05:07Z"),
              "time=\"2026-12-16T09:05:07Z\" level=info msg=\"hello world\"\n");
    EXPECT_EQ(TextLogLine(LogLevel::Error, "oops", "T"), "time=T level=error msg=oops\n");
    EXPECT_EQ(TextLogLine(LogLevel::Fatal, "", "T"), "time=T level=fatal\n") << "empty message left out";
}

TEST(LogFormatTest, TerminalLine) {
    EXPECT_EQ(TerminalLogLine(LogLevel::Info, "started", 3, true),
              "\x1b[36mINFO\x1b[0m[0003] started" + std::string(44 - 7, ' ') + " \n");
    EXPECT_EQ(TerminalLogLine(LogLevel::Error, "bad\n", 12345, true),
              "\x1b[31mERRO\x1b[0m[12345] bad" + std::string(44 - 3, ' ') + " \n")
        << "one trailing line end removed, at least four digits";
    EXPECT_EQ(TerminalLogLine(LogLevel::Fatal, "x", 0, true).substr(0, 13), "\x1b[31mFATA\x1b[0m");
    // Padding counts characters, not bytes.
    std::string line = TerminalLogLine(LogLevel::Info, "caf\xC3\xA9", 0, true);
    EXPECT_EQ(line, "\x1b[36mINFO\x1b[0m[0000] caf\xC3\xA9" + std::string(40, ' ') + " \n");
    std::string longMessage(60, 'm');
    EXPECT_EQ(TerminalLogLine(LogLevel::Info, longMessage, 0, true),
              "\x1b[36mINFO\x1b[0m[0000] " + longMessage + " \n");
}

TEST(LogFormatTest, TerminalLineWithoutColourKeepsItsLayout) {
    EXPECT_EQ(TerminalLogLine(LogLevel::Info, "started", 3, false),
              "INFO[0003] started" + std::string(44 - 7, ' ') + " \n");
    EXPECT_EQ(TerminalLogLine(LogLevel::Fatal, "bad\n", 12345, false),
              "FATA[12345] bad" + std::string(44 - 3, ' ') + " \n");
}

TEST(LogFormatTest, JsonLine) {
    EXPECT_EQ(JsonLogLine(LogLevel::Error, "a<b & \"c\"\n", "2026-12-16T09:05:07+01:00"),
              R"({"level":"error","msg":"a\u003cb \u0026 \"c\"\n","time":"2026-12-16T09:05:07+01:00"})"
              "\n");
}

TEST(LogFormatTest, PlainLine) {
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 3, t.tm_min = 4, t.tm_sec = 5;
    EXPECT_EQ(PlainLogLine(t, "watcher error: x"), "2026/01/02 03:04:05 watcher error: x\n");
    EXPECT_EQ(PlainLogLine(t, "ends\n"), "2026/01/02 03:04:05 ends\n");
}

}  // namespace
}  // namespace quenda
