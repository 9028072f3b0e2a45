#include "http/http_token.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda::http {
namespace {

TEST(HttpTokenTest, MethodsAndHeaderNames) {
    struct Case {
        const char* name;
        std::string input;
        bool want;
    };
    const Case cases[] = {
        {"method", "PATCH", true},
        {"header name", "X-Custom_1", true},
        {"every punctuation mark allowed", "!#$%&'*+-.^_`|~", true},
        {"empty", "", false},
        {"blank", "GE T", false},
        {"colon", "a:b", false},
        {"separators", "a(b)", false},
        {"slash", "GET/", false},
        {"non-ASCII", "caf\xC3\xA9", false},
        {"NUL", std::string("a\0b", 3), false},
        {"DEL", "a\x7f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsHttpToken(c.input), c.want);
    }
}

}  // namespace
}  // namespace quenda::http
