#pragma once
// The token of HTTP's grammar, of which methods and header names are made. The HTTP layer refuses
// to send anything else there; the client library decides with it which names it may rewrite.

#include "base/ascii_chars.hpp"

#include <string_view>

namespace quenda::http {

[[nodiscard]] constexpr bool IsTokenChar(char c) {
    if (IsAsciiAlnum(c)) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

// One token character or more.
[[nodiscard]] constexpr bool IsHttpToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!IsTokenChar(c)) return false;
    }
    return true;
}

}  // namespace quenda::http
