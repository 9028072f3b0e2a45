#pragma once
// Case folding of ASCII letters only: keys, flag and command words are ASCII, and the
// result must not depend on the locale.

#include <string>
#include <string_view>

namespace quenda {

[[nodiscard]] inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

[[nodiscard]] inline std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace quenda
