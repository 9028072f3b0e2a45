#include "base/text_trim.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

TEST(TrimBlankSpace, RemovesAsciiBlankSpaceAtBothEndsOnly) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"an id with its line end", " sp-1\t\r\n", "sp-1"},
        {"inner line breaks stay", "\vid-a\nid-b\f", "id-a\nid-b"},
        {"only blank space", " \t\n", ""},
        // az's ids never carry it, and a no-break space there is the user's.
        {"Unicode space stays", "\u00a0name\u3000", "\u00a0name\u3000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrimBlankSpace(c.input), c.want);
    }
}

TEST(FirstLineOf, TheFirstNonBlankLineTrimmed) {
    EXPECT_EQ(FirstLineOf("\nERROR: no such user \r\nTraceback\n"), "ERROR: no such user");
    EXPECT_EQ(FirstLineOf("one line"), "one line");
    EXPECT_EQ(FirstLineOf(" \n\t"), "");
}

TEST(TrimUnicodeSpace, RemovesWhiteSpaceAtBothEndsOnly) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"nothing to trim", "westeurope", "westeurope"},
        {"ascii blanks and line breaks", " \t\r\n westeurope \v\f", "westeurope"},
        {"inner blanks stay", "  west  europe ", "west  europe"},
        {"only white space", " \t\n", ""},
        {"empty", "", ""},
        {"no-break space and next line", "\u00a0\u0085name\u00a0", "name"},
        {"ideographic, em and narrow spaces", "\u3000\u2003name\u202f\u205f", "name"},
        {"line and paragraph separators", "\u2028name\u2029", "name"},
        // Not white space by Unicode's property, though often invisible.
        {"zero-width space and byte order mark stay", "\u200bname\ufeff", "\u200bname\ufeff"},
        {"multi-byte text at the ends", "\u00e9t\u00e9\u3000", "\u00e9t\u00e9"},
        // A stray continuation byte or a lone lead byte is text, not space.
        {"malformed bytes stay", " \x80name\xe2 ", "\x80name\xe2"},
        {"malformed byte beside a space", "\xc2 ", "\xc2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrimUnicodeSpace(c.input), c.want);
    }
}

}  // namespace
}  // namespace quenda
