#include "config/duration_text.hpp"

#include "base/json_text.hpp"
#include "base/text_trim.hpp"

#include <charconv>
#include <cstdint>

namespace quenda {
namespace {

struct Unit {
    char letter;
    std::int64_t seconds;
};
constexpr Unit Units[] = {{'h', 3600}, {'m', 60}, {'s', 1}};

// A week of seconds is far past any wait on Azure, and keeps every sum clear of overflow.
constexpr std::int64_t LongestSeconds = 7 * 24 * 3600;

[[nodiscard]] std::unexpected<Error> notADuration(std::string_view text) {
    return Fail("a duration is written as 45s, 30m, 2h or 1h30m (a bare number counts minutes), not " +
                JsonQuote(text));
}

}  // namespace

Result<std::chrono::seconds> ParseDurationText(std::string_view written) {
    const std::string_view text = TrimUnicodeSpace(written);
    if (text.empty()) return notADuration(written);
    std::int64_t total = 0;
    std::size_t nextUnit = 0;  // units must come in the order of Units, each once
    for (const char* at = text.data(); at != text.data() + text.size();) {
        // from_chars takes a minus sign, and "-0" is no negative number: "1h-0m" would be 1h.
        if (*at < '0' || *at > '9') return notADuration(written);
        std::int64_t number = 0;
        auto [after, error] = std::from_chars(at, text.data() + text.size(), number);
        if (error != std::errc() || number < 0 || number > LongestSeconds) return notADuration(written);
        if (after == text.data() + text.size()) {
            // Only a number standing alone is minutes: "1h30" is a typo, not 1h30m.
            if (at != text.data()) return notADuration(written);
            total = number * 60;
            break;
        }
        std::size_t unit = nextUnit;
        while (unit < std::size(Units) && Units[unit].letter != *after) ++unit;
        if (unit == std::size(Units)) return notADuration(written);
        total += number * Units[unit].seconds;
        if (total > LongestSeconds) return notADuration(written);
        nextUnit = unit + 1;
        at = after + 1;
    }
    if (total > LongestSeconds) return notADuration(written);
    if (total == 0) return Fail("a duration must be longer than 0, not " + JsonQuote(written));
    return std::chrono::seconds(total);
}

std::string DurationText(std::chrono::seconds duration) {
    std::int64_t left = duration.count();
    if (left <= 0) return "0s";
    std::string text;
    for (const Unit& unit : Units) {
        if (left >= unit.seconds) {
            text += std::to_string(left / unit.seconds) + unit.letter;
            left %= unit.seconds;
        }
    }
    return text;
}

}  // namespace quenda
