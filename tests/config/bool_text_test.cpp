#include "config/bool_text.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

TEST(ParseBoolTextTest, KnowsExactlyTheBooleanWords) {
    struct Case {
        const char* input;
        std::optional<bool> want;
    };
    const Case cases[] = {
        {"1", true},      {"t", true},       {"T", true},      {"TRUE", true},  {"true", true},  {"True", true},
        {"0", false},     {"f", false},      {"F", false},     {"FALSE", false}, {"false", false}, {"False", false},
        // Other spellings and padded words are no booleans.
        {"tRUE", std::nullopt}, {"yes", std::nullopt}, {"on", std::nullopt}, {" true", std::nullopt},
        {"true ", std::nullopt}, {"2", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(ParseBoolText(c.input), c.want);
    }
}

}  // namespace
}  // namespace quenda
