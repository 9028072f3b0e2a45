#pragma once
// Configuration documents written as INI files.

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quenda {

// `[section]` headers and `name = value` (or `name: value`) lines, read by inih: comments start
// a line with ';' or '#', or follow a value as " ;". Each section becomes an object of its
// entries, so [VRX] PORT=8082 gives {"VRX":{"PORT":"8082"}}; sections of the same name merge
// and a later entry wins. Entries before the first section belong to no section and are left
// out. Values are text, with one pair of enclosing double or single quotes removed. Lines of
// any length are read whole; an indented line is an entry of its own, not a continuation.
// Errors are "line N: ...".
[[nodiscard]] Result<nlohmann::json> ParseIniConfig(std::string_view text);

}  // namespace quenda
