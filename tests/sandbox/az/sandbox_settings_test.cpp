#include "az/sandbox_settings.hpp"

#include "support/fixtures/scoped_env.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenda::sandbox {
namespace {

TEST(CallDelay, MillisecondsOrNone) {
    struct Case {
        std::optional<std::string> value;
        long long want;
    };
    const Case cases[] = {
        {std::nullopt, 0}, {"1000", 1000}, {"0", 0}, {"", 0}, {"-5", 0}, {"10ms", 0}, {"abc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        quenda::testing::ScopedEnv env("QUENDA_SANDBOX_DELAY_MS", c.value);
        EXPECT_EQ(CallDelay().count(), c.want);
    }
}

}  // namespace
}  // namespace quenda::sandbox
