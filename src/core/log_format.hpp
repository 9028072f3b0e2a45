#pragma once
// The line formats of the two loggers, kept apart from their locks and descriptors so
// each format is a pure function of its inputs.

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace quenda {

enum class LogLevel { Info, Error, Fatal };

// Local time as RFC 3339 with whole seconds and the zone offset ("Z" for UTC).
[[nodiscard]] std::string Rfc3339(const std::tm& local, long gmtOffsetSeconds);

// A text-line value: bare when it is non-empty and holds only letters, digits and -._/@^+,
// otherwise double-quoted with backslash escapes, printable non-ASCII kept.
[[nodiscard]] std::string QuoteLogValue(std::string_view value);

// time="..." level=info msg="..." and a line end; msg left out when empty.
[[nodiscard]] std::string TextLogLine(LogLevel level, std::string_view message, std::string_view time);
// The four-letter level (coloured when colour is true), the seconds since start, the message
// padded to 44 characters.
[[nodiscard]] std::string TerminalLogLine(LogLevel level, std::string_view message, long secondsSinceStart,
                                          bool colour);
// {"level":...,"msg":...,"time":...} and a line end.
[[nodiscard]] std::string JsonLogLine(LogLevel level, std::string_view message, std::string_view time);
// "2006/01/02 15:04:05 message", with a line end unless the message has one.
[[nodiscard]] std::string PlainLogLine(const std::tm& local, std::string_view message);

}  // namespace quenda
