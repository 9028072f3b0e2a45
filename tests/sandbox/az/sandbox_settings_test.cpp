#include "az/sandbox_settings.hpp"

#include "support/fixtures/process/scoped_env.hpp"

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

// The domain's steering counts whole numbers only; anything else is the default, so that a typo
// never leaves a domain deploying for ever or an expiry at a day nobody asked for.
TEST(DomainSteering, WholeNumbersOrTheDefault) {
    // The three variables all set to value.
    struct Case {
        std::optional<std::string> value;
        int readyShows;   // default 0
        int updateShows;  // default 1
        std::optional<int> daysLeft;
    };
    const Case cases[] = {
        {std::nullopt, 0, 1, std::nullopt}, {"", 0, 1, std::nullopt}, {"3", 3, 3, 3},   {"0", 0, 0, 0},
        {"-3", 0, 0, -3},  // a negative count is none; a negative number of days is a past end
        {"2x", 0, 1, std::nullopt},         {"x", 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        quenda::testing::ScopedEnv ready("QUENDA_SANDBOX_DOMAIN_READY_SHOWS", c.value);
        quenda::testing::ScopedEnv update("QUENDA_SANDBOX_UPDATE_SHOWS", c.value);
        quenda::testing::ScopedEnv days("QUENDA_SANDBOX_CERT_DAYS_LEFT", c.value);
        EXPECT_EQ(DomainDeployingShows(), c.readyShows);
        EXPECT_EQ(DomainUpdatingShows(), c.updateShows);
        EXPECT_EQ(CertificateDaysLeft(), c.daysLeft);
    }
}

}  // namespace
}  // namespace quenda::sandbox
