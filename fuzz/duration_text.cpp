// Durations as users write them, against a reading of the same rule made another way: digits
// and the letters h, m, s, each unit once and in that order, or digits alone for minutes,
// longer than 0 and at most a week. What is read prints back as text that reads the same, blank
// space around it changes nothing, and a refusal quotes what was written.

#include "fuzz_target.hpp"

#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "config/duration_text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t Week = 7 * 24 * 3600;

// The seconds the text stands for, or nothing. Sums stop growing past a week, so that no count
// of digits overflows them.
std::optional<std::int64_t> expectedSeconds(std::string_view text) {
    struct Part {
        std::int64_t number = 0;
        std::optional<char> unit;
    };
    std::vector<Part> parts;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        Part part;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            part.number = std::min(part.number * 10 + (text[at] - '0'), Week + 1);
        }
        if (at < text.size()) part.unit = text[at++];
        parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    if (parts.size() == 1 && !parts[0].unit) {
        const std::int64_t total = std::min(parts[0].number, Week + 1) * 60;
        if (total == 0 || total > Week) return std::nullopt;
        return total;
    }
    const std::string_view order = "hms";
    std::size_t lastUnit = 0;
    std::int64_t total = 0;
    for (const Part& part : parts) {
        if (!part.unit) return std::nullopt;
        const std::size_t unit = order.find(*part.unit);
        if (unit == std::string_view::npos) return std::nullopt;
        if (&part != &parts.front() && unit <= lastUnit) return std::nullopt;
        lastUnit = unit;
        const std::int64_t perUnit[] = {3600, 60, 1};
        total = std::min(total + part.number * perUnit[unit], Week + 1);
    }
    if (total == 0 || total > Week) return std::nullopt;
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    using fuzz::Require;
    const std::string_view written = fuzz::AsText(data, size);
    const auto read = ParseDurationText(written);
    const auto expected = expectedSeconds(TrimUnicodeSpace(written));

    Require(read.has_value() == expected.has_value(), "read exactly when the rule says so");
    if (!read) {
        Require(read.error().Text().find(JsonQuote(written)) != std::string::npos, "a refusal quotes the text");
        return 0;
    }
    Require(read->count() == *expected, "the seconds the rule gives");
    const std::string printed = DurationText(*read);
    const auto again = ParseDurationText(printed);
    Require(again.has_value() && *again == *read, "printed back, it reads the same");
    Require(DurationText(*again) == printed, "the printed form is one form");
    const auto padded = ParseDurationText(" \t" + std::string(written) + "\xc2\xa0\n");
    Require(padded.has_value() && *padded == *read, "blank space around changes nothing");
    return 0;
}
