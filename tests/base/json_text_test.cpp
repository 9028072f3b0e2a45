#include "base/json_text.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

TEST(JsonQuoteTest, EscapesTheTrickyStrings) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"plain text and slash unchanged", "a/b c", R"("a/b c")"},
        {"quote and backslash", R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
        {"short escapes", "a\nb\rc\td", R"("a\nb\rc\td")"},
        {"other controls as lower-case hex", std::string("\x00\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
        {"html characters", "<a href=x>&amp;", R"("\u003ca href=x\u003e\u0026amp;")"},
        {"delete is not a control here", "\x7f", "\"\x7f\""},
        {"valid multi-byte kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", R"("a\u2028b\u2029")"},
        {"lone continuation byte", "a\x80z", R"("a\ufffdz")"},
        // Each byte of an invalid sequence becomes its own replacement.
        {"truncated sequence at end", "a\xE2\x82", R"("a\ufffd\ufffd")"},
        {"overlong encoding of slash", "\xC0\xAF", R"("\ufffd\ufffd")"},
        {"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
        {"invalid byte 0xff", "\xff", R"("\ufffd")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonQuote(c.input), c.want);
    }
}

TEST(JsonObjectWriterTest, WritesMembersInCallOrderWithoutBlanks) {
    auto text = JsonObjectWriter()
                    .String("level", "info")
                    .String("msg", "a<b")
                    .Bool("enabled", false)
                    .Int("port", -8082)
                    .Raw("inner", R"({"k":"v"})")
                    .Finish();
    EXPECT_EQ(text, R"({"level":"info","msg":"a\u003cb","enabled":false,"port":-8082,"inner":{"k":"v"}})");
    EXPECT_EQ(JsonObjectWriter().Finish(), "{}");
}

}  // namespace
}  // namespace quenda
