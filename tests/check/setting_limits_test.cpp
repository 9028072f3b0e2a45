#include "check/setting_limits.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quenda {
namespace {

using Status = CheckResult::Status;

TEST(CheckDomainPrefix, AtMostFifteenCharactersBeforeTheFirstDot) {
    struct Case {
        const char* domain;
        Status want;
        std::string detail;
    };
    const Case cases[] = {
        {"aadds.example.com", Status::Ok, "\"aadds\" has 5 characters, at most 15"},
        {"aaddscontoso1234.com", Status::Fail,
         "\"aaddscontoso1234\" has 16 characters: Domain Services takes at most 15"},
        {"aaddscontoso123.com", Status::Ok, "\"aaddscontoso123\" has 15 characters, at most 15"},
        // One label is a prefix of its own.
        {"localdomainname", Status::Ok, "\"localdomainname\" has 15 characters, at most 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        const auto line = CheckDomainPrefix(c.domain);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->label, "domain prefix");
        EXPECT_EQ(line->status, c.want);
        EXPECT_EQ(line->detail, c.detail);
    }
    // Its own line fails a name that is none.
    for (const char* notAName : {"", "aadds..example.com", "a b.example.com"}) {
        EXPECT_FALSE(CheckDomainPrefix(notAName));
    }
}

TEST(CheckCertificateDays, APositiveCountThatEndsByTheYear9999AndLastsThreeMonths) {
    using namespace std::chrono;
    const auto now = sys_days(year(2027) / January / 4) + hours(11);
    // 2027-01-04 to 9999-12-31.
    const std::int64_t lastDay = (sys_days(year(9999) / December / 31) - sys_days(year(2027) / January / 4)).count();
    struct Case {
        const char* name;
        std::string text;
        std::int64_t days;
        Status want;
        std::string detail;
    };
    const Case cases[] = {
        {"a year", "365", 365, Status::Ok, "365 days"},
        {"as hexadecimal", "0x16d", 365, Status::Ok, "365 days, given as \"0x16d\""},
        {"not set", "", 0, Status::Fail, "is not set (reads as 0): openssl takes only a positive whole number of days"},
        {"words", "a year", 0, Status::Fail, "is \"a year\" (reads as 0): openssl takes only"},
        {"negative", "-5", -5, Status::Fail, "is -5: openssl takes only"},
        {"short", "60", 60, Status::Warn, "is 60: a certificate made now would end within 90 days"},
        {"three months", "90", 90, Status::Ok, "90 days"},
        {"to the last day", std::to_string(lastDay), lastDay, Status::Ok, " days"},
        {"past the last day", std::to_string(lastDay + 1), lastDay + 1, Status::Fail, "would end after 9999-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult line = CheckCertificateDays(c.text, c.days, now);
        EXPECT_EQ(line.label, "PFX_CERTIFICATE_EXPIRY_DAYS");
        EXPECT_EQ(line.status, c.want) << line.detail;
        EXPECT_NE(line.detail.find(c.detail), std::string::npos) << line.detail;
    }
}

}  // namespace
}  // namespace quenda
