#include "config/duration_text.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quenda {
namespace {

using namespace std::chrono_literals;

TEST(DurationText, ReadsWhatUsersWrite) {
    struct Case {
        const char* text;
        std::optional<std::chrono::seconds> want;  // none: refused
    };
    const Case cases[] = {
        {"45s", 45s},
        {"30m", 30min},
        {"2h", 2h},
        {"1h30m", 90min},
        {"1h0m15s", 3615s},
        {" 90 ", 90min},  // a bare number counts minutes; blank space around is no part of it
        {"90", 90min},
        {"0", std::nullopt},  // a wait that cannot last
        {"0s", std::nullopt},
        {"", std::nullopt},
        {"m", std::nullopt},
        {"30 m", std::nullopt},
        {"30min", std::nullopt},
        {"1h30", std::nullopt},  // a number after a unit is a typo, not minutes
        {"30m1h", std::nullopt},  // units out of order
        {"1h1h", std::nullopt},
        {"-5m", std::nullopt},
        {"1h-0m", std::nullopt},  // a sign before a zero once passed for nothing at all
        {"+5m", std::nullopt},
        {"1.5h", std::nullopt},
        {"99999999999999999999s", std::nullopt},
        {"200h", std::nullopt},  // past a week
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = ParseDurationText(c.text);
        if (c.want) {
            ASSERT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_EQ(*got, *c.want);
            EXPECT_EQ(ParseDurationText(DurationText(*got)).value_or(0s), *got) << "written back: " << DurationText(*got);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_NE(got.error().Text().find(std::string("\"") + c.text + "\""), std::string::npos) << got.error().Text();
        }
    }
    EXPECT_EQ(DurationText(5400s), "1h30m");
    EXPECT_EQ(DurationText(45s), "45s");
}

}  // namespace
}  // namespace quenda
