#pragma once
// Points in time as Azure writes them in its resources' JSON: RFC 3339 date-times, and the
// RFC 1123 form of the REST description's "date-time-rfc1123" members and of its health monitors'
// words.

#include <chrono>
#include <optional>
#include <string_view>

namespace quenda {

// "2018-02-15T21:43:21Z", with fractional seconds ("...21.1234567Z", kept to the nanosecond) and
// a "Z" or a "+HH:MM"/"-HH:MM" offset; "T" and "Z" in either case. A date-time without a zone
// ("2020-02-18T10:14:43.06") is read as UTC, never as this machine's local time: Azure services
// answer such times (Azure/azure-sdk-for-java issue 8266), and Azure's own SDKs read them as UTC
// (azure-sdk-for-java PR 13340, Azure/autorest.csharp issue 1768). Nothing when the text is no
// such date-time, or names a day or time that does not exist. A date-time beyond the clock's
// reach reads as its first or last instant, before or after every other.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> ParseDateTime(std::string_view text);

// "Tue, 18 Sep 2018 03:37:04 GMT" exactly: the fixed form of RFC 1123 that HTTP and .NET's "R"
// format write (two-digit day, English names, GMT). The weekday must be a weekday's name, but
// is not held to the date: the date is what counts. Nothing for any other text.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> ParseRfc1123DateTime(std::string_view text);

// The first such date-time inside free text ("Last backed up on Tue, 18 Sep 2018 03:37:04 GMT"),
// nothing when there is none.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> FindRfc1123DateTime(std::string_view text);

}  // namespace quenda
