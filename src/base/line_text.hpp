#pragma once
// Text from outside (az's answers and errors, Azure's values, a server's words) as one of
// quenda's lines may show it: one line, whatever it holds, and nothing a terminal would obey.

#include <string>
#include <string_view>

namespace quenda {

// Line breaks, tabs and every other control character (C0, DEL, C1), the Unicode line and
// paragraph separators and the marks that reorder text on the screen (the bidirectional
// controls) become escapes: \n, \r and \t, \xHH for any other byte below 0x20 and for DEL,
// \uXXXX for a character; a byte that does not belong to well-formed UTF-8 becomes \xHH.
// Everything else, the backslash included, stays: the escapes are for a person to read, and
// scripts read the JSON forms, which escape by JSON's rules.
[[nodiscard]] std::string EscapedForLine(std::string_view text);

// The same once blank space is trimmed from both ends: az's error text ends in a line feed,
// which must not end the line it is put into.
[[nodiscard]] std::string TrimmedForLine(std::string_view text);

}  // namespace quenda
