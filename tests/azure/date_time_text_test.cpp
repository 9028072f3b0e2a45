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
        {"a date only", "2018-02-15", std::nullopt},
        {"no offset", "2018-02-15T21:43:21", std::nullopt},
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

}  // namespace
}  // namespace quenda
