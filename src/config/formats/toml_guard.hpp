#pragma once
// What a TOML text must pass before toml++ 3.3 may read it. That release crashes on some
// texts instead of reporting an error: a key of thousands of dotted parts overflows its stack,
// and its test for Unicode white space reaches a branch it marks unreachable for many
// characters beyond ASCII (Latin, Greek, Cyrillic, CJK punctuation among them). It makes that
// test wherever white space may stand: outside strings, over the whole of a bare value up to
// the next separator (quotes included), after a backslash in a multi-line string, and on the
// first character after a line-ending backslash.

#include "base/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quenda {

// Refuses a text that TOML refuses anyway at a place toml++ would crash on ("line L, column C:
// ..."). For a valid text it gives nothing when toml++ may read it as it is, or the same
// document respelled: a character beyond ASCII that starts the text after a line-ending
// backslash becomes its \u or \U escape, which keeps the string's value and every line number.
[[nodiscard]] Result<std::optional<std::string>> GuardTomlText(std::string_view text);

}  // namespace quenda
