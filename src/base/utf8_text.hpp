#pragma once
// UTF-8 helpers: decoding and checking for the JSON writer, the log lines and the configuration parsers.

#include <cstddef>
#include <string>
#include <string_view>

namespace quenda {

// Decodes the well-formed sequence that starts at text[at] and returns its length in bytes;
// 0 when the byte there starts none (overlong forms, surrogates and code points above
// U+10FFFF are malformed).
[[nodiscard]] std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& codePoint);

// Offset of the first byte that does not belong to well-formed UTF-8 (overlong forms,
// surrogates and code points above U+10FFFF count as malformed), or npos when all is well.
[[nodiscard]] std::size_t FindInvalidUtf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value; false (and nothing appended) for a
// surrogate or a value above U+10FFFF.
[[nodiscard]] bool AppendUtf8(std::string& out, char32_t codePoint);

// Escapes that spell UTF-16 (\uD83D\uDE00) give a character beyond the first plane as a pair.
[[nodiscard]] constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
[[nodiscard]] constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
[[nodiscard]] constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Reads every byte as the ISO-8859-1 character of the same number.
[[nodiscard]] std::string Latin1ToUtf8(std::string_view text);

// Whether the code point has the Unicode White_Space property.
[[nodiscard]] bool IsUnicodeSpace(char32_t codePoint);


// "line L, column C" (both from 1, the column counted in bytes) of an offset into text.
[[nodiscard]] std::string TextPosition(std::string_view text, std::size_t offset);

}  // namespace quenda
