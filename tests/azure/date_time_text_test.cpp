#include "azure/date_time_text.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quenda {
namespace {

using namespace std::chrono;

TEST(ParseDateTime, ReadsAzuresDateTimes) {
    const sys_seconds base = sys_days(2018y / February / 15) + 21h + 43min + 21s;
    struct Case {
        std::string name;
        std::string input;
        std::optional<system_clock::time_point> want;
    };
    const Case cases[] = {
        {"UTC", "2018-02-15T21:43:21Z", base},
        {"lower-case separators", "2018-02-15t21:43:21z", base},
        // .NET writes seven digits.
        {"fractional seconds", "2018-02-15T21:43:21.1234567Z", base + 123456700ns},
        {"one fractional digit", "2018-02-15T21:43:21.5Z", base + 500ms},
        {"an offset ahead of UTC", "2018-02-15T23:13:21+01:30", base},
        {"an offset behind UTC across midnight", "2018-02-15T16:43:21-05:00", base},
        {"a zero offset with a fraction", "2018-02-15T21:43:21.0733333+00:00", base + 73333300ns},
        {"the last day of a leap February", "2024-02-29T00:00:00Z", sys_days(2024y / February / 29)},
        // Without a zone the time is UTC, whatever this machine's zone.
        {"no zone", "2018-02-15T21:43:21", base},
        {"no zone after a fraction", "2020-02-18T10:14:43.06",
         sys_days(2020y / February / 18) + 10h + 14min + 43s + 60ms},
        {"a date only", "2018-02-15", std::nullopt},
        {"a zone cut short", "2018-02-15T21:43:21+01", std::nullopt},
        {"an offset without its colon", "2018-02-15T21:43:21+0100", std::nullopt},
        {"a blank for the T", "2018-02-15 21:43:21Z", std::nullopt},
        {"a day February does not have", "2023-02-29T00:00:00Z", std::nullopt},
        {"hour 24", "2018-02-15T24:00:00Z", std::nullopt},
        {"a dot without digits", "2018-02-15T21:43:21.Z", std::nullopt},
        {"text after the offset", "2018-02-15T21:43:21Z trailing", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseDateTime(c.input), c.want);
    }
}

// The clock holds 1677 to 2262 only; a certificate without a real end ("9999-12-31T23:59:59Z")
// once wrapped round to 1816 and read as long expired.
TEST(ParseDateTime, DatesBeyondTheClockReadAsItsEnds) {
    using TimePoint = system_clock::time_point;
    struct Case {
        std::string name;
        std::string input;
        TimePoint want;
    };
    const Case cases[] = {
        {"the end X.509 writes for none", "9999-12-31T23:59:59Z", TimePoint::max()},
        {"the day after the clock's last", "2262-04-12T00:00:00Z", TimePoint::max()},
        {"the clock's last second, behind UTC", "2262-04-11T19:47:16-04:00", TimePoint::max()},
        {"the second before the clock's last", "2262-04-11T23:47:15.999999999Z",
         sys_days(2262y / April / 11) + 23h + 47min + 15s + 999999999ns},
        {"year zero", "0000-01-01T00:00:00Z", TimePoint::min()},
        {"the clock's first second", "1677-09-21T00:12:43Z", TimePoint::min()},
        {"the second after the clock's first", "1677-09-21T00:12:44Z", sys_days(1677y / September / 21) + 12min + 44s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseDateTime(c.input), c.want);
    }
}

// What the health monitors' words carry ("Last backed up on Tue, 18 Sep 2018 03:37:04 GMT").
TEST(ParseRfc1123DateTime, ReadsTheFixedFormOnly) {
    const sys_seconds backup = sys_days(2018y / September / 18) + 3h + 37min + 4s;
    struct Case {
        std::string name;
        std::string input;
        std::optional<system_clock::time_point> want;
    };
    const Case cases[] = {
        {"Microsoft's example", "Tue, 18 Sep 2018 03:37:04 GMT", backup},
        {"a weekday that is not the date's", "Mon, 18 Sep 2018 03:37:04 GMT", backup},
        {"the last month", "Sun, 31 Dec 2017 23:59:59 GMT", sys_days(2017y / December / 31) + 23h + 59min + 59s},
        {"a leap second", "Sat, 31 Dec 2016 23:59:60 GMT", sys_days(2016y / December / 31) + 23h + 59min + 59s},
        {"a one-digit day", "Tue, 8 Sep 2018 03:37:04 GMT", std::nullopt},
        {"no such weekday", "Tus, 18 Sep 2018 03:37:04 GMT", std::nullopt},
        {"no such month", "Tue, 18 Spt 2018 03:37:04 GMT", std::nullopt},
        {"a day September lacks", "Mon, 31 Sep 2018 03:37:04 GMT", std::nullopt},
        {"another zone", "Tue, 18 Sep 2018 03:37:04 UTC", std::nullopt},
        {"lower-case names", "tue, 18 sep 2018 03:37:04 GMT", std::nullopt},
        {"hour 24", "Tue, 18 Sep 2018 24:00:00 GMT", std::nullopt},
        {"the two-digit year of RFC 850", "Tuesday, 18-Sep-18 03:37:04 GMT", std::nullopt},
        {"RFC 3339", "2018-09-18T03:37:04Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseRfc1123DateTime(c.input), c.want);
    }
}

TEST(FindRfc1123DateTime, TheFirstDateTimeInTheWords) {
    const sys_seconds sync = sys_days(2018y / September / 18) + 16h + 47min + 57s;
    struct Case {
        std::string name;
        std::string input;
        std::optional<system_clock::time_point> want;
    };
    const Case cases[] = {
        {"after words, before a full stop", "Synchronized on Tue, 18 Sep 2018 16:47:57 GMT.", sync},
        {"alone", "Tue, 18 Sep 2018 16:47:57 GMT", sync},
        {"the first of two", "Tue, 18 Sep 2018 16:47:57 GMT, then Wed, 19 Sep 2018 16:47:57 GMT", sync},
        {"none", "Never backed up", std::nullopt},
        {"one cut short", "Last backed up on Tue, 18 Sep 2018 03:37", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindRfc1123DateTime(c.input), c.want);
    }
}

}  // namespace
}  // namespace quenda
