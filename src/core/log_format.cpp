#include "core/log_format.hpp"

#include "core/json_text.hpp"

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

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when invalid.
size_t decodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = b(i);
    size_t len;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Non-ASCII characters that show nothing on a terminal: controls, odd spaces, format marks.
bool isPrintable(char32_t cp) {
    if (cp >= 0x80 && cp <= 0xA0) return false;
    if (cp == 0xAD || cp == 0x3000 || cp == 0xFEFF) return false;
    if (cp >= 0x2000 && cp <= 0x200F) return false;
    if (cp >= 0x2028 && cp <= 0x202F) return false;
    if (cp >= 0x205F && cp <= 0x206F) return false;
    if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;
    return true;
}

bool isBareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '/' || c == '@' || c == '^' || c == '+';
}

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
    long minutes = std::labs(gmtOffsetSeconds) / 60;
    return out + fmt::format("{}{:02}:{:02}", gmtOffsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string QuoteLogValue(std::string_view value) {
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
        size_t len = decodeUtf8(value, i, cp);
        if (len == 0) {
            out += fmt::format("\\x{:02x}", c);
            ++i;
        } else if (isPrintable(cp)) {
            out += value.substr(i, len);
            i += len;
        } else {
            out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp));
            i += len;
        }
    }
    return out + "\"";
}

std::string TextLogLine(LogLevel level, std::string_view message, std::string_view time) {
    std::string line = "time=" + QuoteLogValue(time) + " level=" + std::string(levelName(level));
    if (!message.empty()) line += " msg=" + QuoteLogValue(message);
    return line + "\n";
}

std::string TerminalLogLine(LogLevel level, std::string_view message, long secondsSinceStart) {
    const bool info = level == LogLevel::Info;
    std::string name(levelName(level).substr(0, 4));
    for (auto& c : name) c = static_cast<char>(c - 'a' + 'A');
    if (message.ends_with('\n')) message.remove_suffix(1);
    std::string padded(message);
    if (size_t count = characterCount(message); count < 44) padded.append(44 - count, ' ');
    return fmt::format("\x1b[{}m{}\x1b[0m[{:04}] {} \n", info ? 36 : 31, name, secondsSinceStart, padded);
}

std::string JsonLogLine(LogLevel level, std::string_view message, std::string_view time) {
    return JsonObjectWriter().String("level", levelName(level)).String("msg", message).String("time", time).Finish() +
           "\n";
}

std::string PlainLogLine(const std::tm& local, std::string_view message) {
    std::string line = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    line += message;
    if (!message.ends_with('\n')) line += '\n';
    return line;
}

}  // namespace quenda
