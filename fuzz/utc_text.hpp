#pragma once
// An instant written back as Azure writes one, in UTC to the nanosecond, for the targets that
// check that what was read is the same instant when it is read again.

#include <chrono>
#include <cstdio>
#include <string>

namespace quenda::fuzz {

[[nodiscard]] inline std::string UtcText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // By hand, not with floor<days>: the clock's first instant has no whole day before it that
    // the clock can count, and the comparison inside floor would overflow.
    constexpr long long PerSecond = 1'000'000'000;
    const long long count = duration_cast<nanoseconds>(when.time_since_epoch()).count();
    long long wholeSeconds = count / PerSecond;
    long long nanos = count % PerSecond;
    if (nanos < 0) {
        nanos += PerSecond;
        --wholeSeconds;
    }
    const sys_seconds second{seconds(wholeSeconds)};
    const sys_days day = floor<days>(second);
    const year_month_day date{day};
    const hh_mm_ss time{second - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%09lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), nanos);
    return text;
}

}  // namespace quenda::fuzz
