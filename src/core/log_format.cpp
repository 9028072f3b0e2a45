#include "core/log_format.hpp"

#include "base/ascii_chars.hpp"
#include "base/json_text.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>

namespace quenda {

namespace {

std::string_view levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Error: return "error";
        case LogLevel::Fatal: return "fatal";
    }
    return "info";
}

// Non-ASCII characters that show nothing on a terminal: controls, odd spaces, format marks.
bool isPrintable(char32_t cp) {
    // Covers the C1 controls and the no-break space U+00A0.
    if (cp >= 0x80 && cp <= 0xA0) return false;
    if (cp == 0xAD || cp == 0x3000 || cp == 0xFEFF) return false;
    if (cp >= 0x2000 && cp <= 0x200F) return false;
    if (cp >= 0x2028 && cp <= 0x202F) return false;
    if (cp >= 0x205F && cp <= 0x206F) return false;
    if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
    return true;
}

// Space, quotes, = and : are absent, so a value containing one gets quoted; an RFC 3339 time is,
// because of its colons.
bool isBareChar(char c) {
    return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

// Counts the bytes that don't continue a UTF-8 sequence, so "é" counts as 1. This is characters,
// not terminal columns.
size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

std::string Rfc3339(const std::tm& local, long gmtOffsetSeconds) {
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (gmtOffsetSeconds == 0) return out + "Z";
    // The sign is taken from the offset itself, so the division works on a positive number: -12600
    // gives 210 minutes and "-03:30".
    long minutes = std::labs(gmtOffsetSeconds) / 60;
    return out + fmt::format("{}{:02}:{:02}", gmtOffsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string QuoteLogValue(std::string_view value) {
    // An empty value is quoted too, so that it shows as "".
    bool bare = !value.empty();
    for (char c : value) bare = bare && isBareChar(c);
    if (bare) return std::string(value);

    std::string out = "\"";
    for (size_t i = 0; i < value.size();) {
        auto c = static_cast<unsigned char>(value[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\a': out += "\\a"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\v': out += "\\v"; break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        out += fmt::format("\\x{:02x}", c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        char32_t cp = 0;
        size_t len = DecodeUtf8(value, i, cp);
        if (len == 0) {
            // A byte that starts no valid sequence is shown in hex, and the scan resumes at the
            // very next byte.
            out += fmt::format("\\x{:02x}", c);
            ++i;
        } else if (isPrintable(cp)) {
            out += value.substr(i, len);
            i += len;
        } else {
            // Four digits are enough, as isPrintable refuses nothing above U+FFFB.
            out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp));
            i += len;
        }
    }
    return out + "\"";
}

std::string TextLogLine(LogLevel level, std::string_view message, std::string_view time) {
    std::string line = "time=" + QuoteLogValue(time) + " level=" + std::string(levelName(level));
    // An empty message leaves out the msg field altogether.
    if (!message.empty()) line += " msg=" + QuoteLogValue(message);
    return line + "\n";
}

std::string TerminalLogLine(LogLevel level, std::string_view message, long secondsSinceStart, bool colour) {
    const bool info = level == LogLevel::Info;
    std::string name(levelName(level).substr(0, 4));
    for (auto& c : name) c = static_cast<char>(c - 'a' + 'A');
    if (message.ends_with('\n')) message.remove_suffix(1);
    std::string padded(message);
    if (size_t count = characterCount(message); count < 44) padded.append(44 - count, ' ');
    if (!colour) return fmt::format("{}[{:04}] {} \n", name, secondsSinceStart, padded);
    return fmt::format("\x1b[{}m{}\x1b[0m[{:04}] {} \n", info ? 36 : 31, name, secondsSinceStart, padded);
}

// Line breaks in the message are escaped, so each entry stays on one line.
std::string JsonLogLine(LogLevel level, std::string_view message, std::string_view time) {
    return JsonObjectWriter().String("level", levelName(level)).String("msg", message).String("time", time).Finish() +
           "\n";
}

// The message goes in unescaped, and a newline is added only if it doesn't already end with one.
std::string PlainLogLine(const std::tm& local, std::string_view message) {
    std::string line = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    line += message;
    if (!message.ends_with('\n')) line += '\n';
    return line;
}

}  // namespace quenda
