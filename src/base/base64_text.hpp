#pragma once
// Base64 text (RFC 4648, standard alphabet) as configuration values carry binary files.

#include <optional>
#include <string>
#include <string_view>

namespace quenda {

// The bytes the text stands for, or nothing when it is no base64: a character outside the
// alphabet, padding anywhere but at the end, or a length that is no multiple of four. Line feeds,
// carriage returns, blanks and tabs are skipped, so text pasted as wrapped lines still decodes.
[[nodiscard]] std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace quenda
