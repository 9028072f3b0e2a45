#include "cert/certificate_days.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quenda {
namespace {

// As openssl 3 does: a positive count whose end a four-digit year can still write.
TEST(CertificateDaysRefusal, APositiveCountThatEndsBy9999) {
    using namespace std::chrono;
    // From 11:00 on 2027-01-04, the last whole day ends at 11:00 on 9999-12-31.
    const auto now = sys_days(year(2027) / January / 4) + hours(11);
    const std::int64_t lastDay = (sys_days(year(9999) / December / 31) - sys_days(year(2027) / January / 4)).count();
    EXPECT_FALSE(CertificateDaysRefusal(lastDay, now));
    EXPECT_EQ(CertificateDaysRefusal(lastDay + 1, now),
              "a certificate made now would end after 9999-12-31, the last date one can carry");
    const auto today = system_clock::now();
    for (std::int64_t days : {0, -1, -365}) {
        EXPECT_EQ(CertificateDaysRefusal(days, today), "openssl takes only a positive whole number of days");
    }
    EXPECT_FALSE(CertificateDaysRefusal(365, today));
    // Far past any int openssl reads, without overflow on the way.
    EXPECT_TRUE(CertificateDaysRefusal(INT64_MAX, today));
}

TEST(CertificateDaysGiven, TheSettingAsWrittenAndAsRead) {
    EXPECT_EQ(CertificateDaysGiven("365", 365), "is 365");
    EXPECT_EQ(CertificateDaysGiven("", 0), "is not set (reads as 0)");
    EXPECT_EQ(CertificateDaysGiven("0x10", 16), "is \"0x10\" (reads as 16)");
}

}  // namespace
}  // namespace quenda
