#include "config/formats/toml_guard.hpp"

#include "config/formats/toml_format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenda {
namespace {

// Characters beyond ASCII that toml++ 3.3 cannot put to its white-space test.
const std::string Cyrillic = "\xD0\x96";         // U+0416
const std::string Hiragana = "\xE3\x81\x82";     // U+3042
const std::string Emoji = "\xF0\x9F\x98\x80";    // U+1F600

TEST(TomlGuard, LetsThroughOrRespellsValidText) {
    struct Case {
        std::string name;
        std::string input;
        std::optional<std::string> want;  // nothing: toml++ reads the text as it is
    };
    const Case cases[] = {
        {"strings, comments and quoted keys",
         "a = \"" + Cyrillic + "\" # " + Cyrillic + "\nb = '" + Hiragana + "'\nc = \"\"\"" + Cyrillic + "\n" + Cyrillic +
             "\"\"\"\n\"" + Cyrillic + "\" = 1\nx.\"" + Hiragana + "\".y = 2\n",
         std::nullopt},
        {"values in arrays and inline tables", "a = [[1, \"" + Cyrillic + "\"], {k = \"" + Cyrillic + "\"}]\n",
         std::nullopt},
        {"a time after a date", "d = 1979-05-27 07:32:00Z\n", std::nullopt},
        {"multi-line string ending in five quotes", "s = \"\"\"a\"\"\"\"\" # " + Cyrillic + "\n", std::nullopt},
        {"escapes in a multi-line string", "s = \"\"\"\\\\\\\"" + Cyrillic + "\"\"\"\n", std::nullopt},
        {"line-ending backslash before a letter beyond ASCII", "s = \"\"\"a \\\n    " + Cyrillic + "b\"\"\"\n",
         "s = \"\"\"a \\\n    \\u0416b\"\"\"\n"},
        {"line-ending backslash, blank lines, then a character beyond the first plane",
         "s = \"\"\"\\  \r\n\n\t" + Emoji + "\"\"\"\n", "s = \"\"\"\\  \r\n\n\t\\U0001F600\"\"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::optional<std::string>> got = GuardTomlText(c.input);
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, c.want);
    }
}

TEST(TomlGuard, RefusesInvalidTextWhereTomlPlusPlusWouldCrash) {
    struct Case {
        std::string name;
        std::string input;
        std::string want;
    };
    const std::string notAscii = "a character other than ASCII outside a string or comment";
    const Case cases[] = {
        {"in a table header", "[[" + Cyrillic + "]]\n", "line 1, column 3: " + notAscii},
        {"after a bare key", "a" + Hiragana + " = 1\n", "line 1, column 2: " + notAscii},
        {"after a quoted key", "\"a\"" + Cyrillic + " = 1\n", "line 1, column 4: " + notAscii},
        {"after a string value", "a = \"x\"" + Cyrillic + "\n", "line 1, column 8: " + notAscii},
        // toml++ reads a bare value up to the next separator, over quotes that cannot belong to it.
        {"bare value running over quotes", "\"\"=0\"\"\"\"=" + Cyrillic + "=\n", "line 1, column 10: " + notAscii},
        {"bare value in an array", "a = [1, 2" + Hiragana + "]\n", "line 1, column 10: " + notAscii},
        {"time after a date", "d = 1979-05-27 07\"" + Cyrillic + "\"\n", "line 1, column 19: " + notAscii},
        {"backslash before a character beyond ASCII", "s = \"\"\"\\" + Cyrillic + "\"\"\"\n",
         "line 1, column 9: a backslash before a character other than ASCII, which is no escape"},
        {"line-ending backslash with more on its line", "s = \"\"\"a\\ " + Cyrillic + "\n\"\"\"\n",
         "line 1, column 11: only blanks may follow a line-ending backslash on its line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::optional<std::string>> got = GuardTomlText(c.input);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(), c.want);
    }
}

// The respelled text is what toml++ reads: the value is the one written, and an error further
// down still names its own line.
TEST(TomlGuard, RespelledTextKeepsValuesAndLines) {
    Result<nlohmann::json> value = ParseTomlConfig("s = \"\"\"a \\\n    " + Cyrillic + "b\"\"\"\n");
    ASSERT_TRUE(value.has_value()) << value.error().Text();
    EXPECT_EQ((*value)["s"], "a " + Cyrillic + "b");

    Result<nlohmann::json> broken = ParseTomlConfig("s = \"\"\"a \\\n    " + Cyrillic + "b\"\"\"\nx = \n");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().Text().rfind("line 3, column 5: ", 0), 0u) << broken.error().Text();
}

}  // namespace
}  // namespace quenda
