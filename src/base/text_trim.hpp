#pragma once
// Trimming text at both ends, in the two senses quenda needs.

#include <string>
#include <string_view>

namespace quenda {

// ASCII blank space (blanks, tabs, line breaks, vertical tab, form feed) removed from both ends:
// what az prints around an id or a token.
[[nodiscard]] std::string TrimBlankSpace(std::string_view text);

// The first line of the text once its blank space at both ends is removed: a tool's error
// output in one line of a report.
[[nodiscard]] std::string FirstLineOf(std::string_view text);

// The part of text between its leading and trailing Unicode white space (U+0085, U+00A0,
// U+3000 and the like as well as ASCII blanks and line breaks). Bytes that are not
// well-formed UTF-8 are never white space, so they stay.
[[nodiscard]] std::string_view TrimUnicodeSpace(std::string_view text);

}  // namespace quenda
