#include "azure/date_time_text.hpp"

#include "base/saturated_time.hpp"

#include <algorithm>

namespace quenda {

namespace {

// Reads exactly `digits` decimal digits from the front of text.
std::optional<int> takeNumber(std::string_view& text, int digits) {
    if (text.size() < static_cast<size_t>(digits)) return std::nullopt;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[static_cast<size_t>(i)];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    text.remove_prefix(static_cast<size_t>(digits));
    return value;
}

bool take(std::string_view& text, char expected) {
    if (text.empty() || text.front() != expected) return false;
    text.remove_prefix(1);
    return true;
}

bool takeEither(std::string_view& text, char upper, char lower) { return take(text, upper) || take(text, lower); }

// "Tue, 18 Sep 2018 03:37:04 GMT"
constexpr size_t Rfc1123Length = 29;

// The instant of a valid date and time of day at a UTC offset.
std::chrono::system_clock::time_point instant(std::chrono::year_month_day date, int hour, int minute, int second,
                                              std::chrono::minutes offset, std::chrono::nanoseconds fraction) {
    using namespace std::chrono;
    // A leap second is taken as the last second of its minute: the clock has no room for it.
    const seconds timeOfDay = hours(hour) + minutes(minute) + seconds(std::min(second, 59));
    // Seconds first: the clock counts nanoseconds in 64 bits (1677 to 2262), and X.509's
    // "no end", 9999-12-31T23:59:59Z, must not wrap round to a day long past.
    const sys_seconds utc = sys_days(date) + timeOfDay - offset;
    const system_clock::time_point when = SaturatedTimePoint(utc);
    if (when == system_clock::time_point::max() || when == system_clock::time_point::min()) return when;
    return when + duration_cast<system_clock::duration>(fraction);
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseDateTime(std::string_view text) {
    using namespace std::chrono;
    auto year = takeNumber(text, 4);
    if (!year || !take(text, '-')) return std::nullopt;
    auto month = takeNumber(text, 2);
    if (!month || !take(text, '-')) return std::nullopt;
    auto day = takeNumber(text, 2);
    if (!day || !takeEither(text, 'T', 't')) return std::nullopt;
    auto hour = takeNumber(text, 2);
    if (!hour || !take(text, ':')) return std::nullopt;
    auto minute = takeNumber(text, 2);
    if (!minute || !take(text, ':')) return std::nullopt;
    auto second = takeNumber(text, 2);
    if (!second) return std::nullopt;

    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    nanoseconds fraction{0};
    if (take(text, '.')) {
        long long scale = 100'000'000;
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            fraction += nanoseconds((text[digits] - '0') * scale);
            scale /= 10;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        text.remove_prefix(digits);
    }

    minutes offset{0};  // also with no zone at all: UTC (the header says whose times those are)
    if (!text.empty() && !takeEither(text, 'Z', 'z')) {
        if (text.front() != '+' && text.front() != '-') return std::nullopt;
        const bool behind = text.front() == '-';
        text.remove_prefix(1);
        auto offsetHours = takeNumber(text, 2);
        if (!offsetHours || !take(text, ':')) return std::nullopt;
        auto offsetMinutes = takeNumber(text, 2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
        offset = hours(*offsetHours) + minutes(*offsetMinutes);
        if (behind) offset = -offset;
    }
    if (!text.empty()) return std::nullopt;

    return instant(date, *hour, *minute, *second, offset, fraction);
}

std::optional<std::chrono::system_clock::time_point> ParseRfc1123DateTime(std::string_view text) {
    using namespace std::chrono;
    static constexpr std::string_view Weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::string_view Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != Rfc1123Length) return std::nullopt;
    if (std::ranges::find(Weekdays, text.substr(0, 3)) == std::end(Weekdays)) return std::nullopt;
    text.remove_prefix(3);
    if (!take(text, ',') || !take(text, ' ')) return std::nullopt;
    auto day = takeNumber(text, 2);
    if (!day || !take(text, ' ')) return std::nullopt;
    const auto month = std::ranges::find(Months, text.substr(0, 3));
    if (month == std::end(Months)) return std::nullopt;
    text.remove_prefix(3);
    if (!take(text, ' ')) return std::nullopt;
    auto year = takeNumber(text, 4);
    if (!year || !take(text, ' ')) return std::nullopt;
    auto hour = takeNumber(text, 2);
    if (!hour || !take(text, ':')) return std::nullopt;
    auto minute = takeNumber(text, 2);
    if (!minute || !take(text, ':')) return std::nullopt;
    auto second = takeNumber(text, 2);
    if (!second || text != " GMT") return std::nullopt;

    const year_month_day date{std::chrono::year(*year),
                              std::chrono::month(static_cast<unsigned>(month - std::begin(Months) + 1)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    return instant(date, *hour, *minute, *second, minutes(0), nanoseconds(0));
}

std::optional<std::chrono::system_clock::time_point> FindRfc1123DateTime(std::string_view text) {
    for (size_t start = 0; start + Rfc1123Length <= text.size(); ++start) {
        if (auto found = ParseRfc1123DateTime(text.substr(start, Rfc1123Length))) return found;
    }
    return std::nullopt;
}

}  // namespace quenda
