#pragma once
// Points in time as Azure writes them in its resources' JSON: RFC 3339 date-times.

#include <chrono>
#include <optional>
#include <string_view>

namespace quenda {

// "2018-02-15T21:43:21Z", with fractional seconds ("...21.1234567Z", kept to the nanosecond) and
// a "Z" or a "+HH:MM"/"-HH:MM" offset; "T" and "Z" in either case. Nothing when the text is
// no such date-time, or names a day or time that does not exist. A date-time beyond the clock's
// reach reads as its first or last instant, before or after every other.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> ParseDateTime(std::string_view text);

}  // namespace quenda
