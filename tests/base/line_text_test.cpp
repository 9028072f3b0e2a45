#include "base/line_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

TEST(EscapedForLine, ControlsBreaksAndReorderingMarksBecomeEscapes) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"plain text stays", "azure-cli 2.61.0", "azure-cli 2.61.0"},
        // What forged a line of its own in the checklist.
        {"a line feed and what follows", "2.61.0\nok   az sign-in", "2.61.0\\nok   az sign-in"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"escape sequence and bell", "\x1b[2J\x07", "\\x1b[2J\\x07"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"C1 controls, the CSI among them", "\u0085x\u009b31m", "\\u0085x\\u009b31m"},
        {"line and paragraph separators", "a\u2028b\u2029", "a\\u2028b\\u2029"},
        {"a right-to-left override and an isolate", "\u202egnp.exe\u2066", "\\u202egnp.exe\\u2066"},
        {"bytes that are no UTF-8", "\xff\xc3(", "\\xff\\xc3("},
        // Printable text beyond ASCII is the user's: names of groups and places.
        {"printable non-ASCII stays", "R\u00e9seau \u4e2d \U0001f600", "R\u00e9seau \u4e2d \U0001f600"},
        {"backslashes and quotes stay", R"("a\"b" C:\x)", R"("a\"b" C:\x)"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapedForLine(c.input), c.want);
    }
}

TEST(TrimmedForLine, DropsTheEndsBlankSpaceThenEscapesTheRest) {
    EXPECT_EQ(TrimmedForLine("ERROR: (InvalidCertificate) bad.\n"), "ERROR: (InvalidCertificate) bad.");
    EXPECT_EQ(TrimmedForLine("\r\nERROR: one\nTraceback\r\n \t"), "ERROR: one\\nTraceback");
    EXPECT_EQ(TrimmedForLine(" \n"), "");
}

}  // namespace
}  // namespace quenda
