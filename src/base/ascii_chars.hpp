#pragma once
// Classes of ASCII bytes for the small hand-written parsers: fixed, whatever the locale says.

#include <cstddef>
#include <expected>
#include <string_view>

namespace quenda {

[[nodiscard]] constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
[[nodiscard]] constexpr bool IsAsciiAlnum(char c) { return IsAsciiDigit(c) || IsAsciiLetter(c); }
[[nodiscard]] constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The value of a hexadecimal digit of either case, -1 for any other byte.
[[nodiscard]] constexpr int HexDigitValue(char c) {
    if (IsAsciiDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The number spelled by the `count` hexadecimal digits at text[at] (count at most 8). The
// error is where the first byte that is no digit stands, or npos when the text ends first.
[[nodiscard]] constexpr std::expected<char32_t, std::size_t> ReadHexDigits(std::string_view text, std::size_t at,
                                                                           std::size_t count) {
    if (at > text.size() || text.size() - at < count) return std::unexpected(std::string_view::npos);
    char32_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) return std::unexpected(i);
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

}  // namespace quenda
