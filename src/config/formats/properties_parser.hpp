#pragma once
// A parser for Java properties files, following the rules of java.util.Properties.load.

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quenda {

// Each logical line is `key=value`, `key:value` or `key value`; lines whose first non-blank
// character is '#' or '!' are comments; leading blanks are ignored; a line ending in an odd
// number of backslashes continues on the next one (whose leading blanks are dropped). Escapes
// \t \n \r \f \uXXXX are decoded and any other escaped character stands for itself, so keys
// may hold '=', ':' or blanks as `a\=b`. Trailing blanks of a value are kept, as Java keeps
// them. A later line for the same key wins.
//
// Keys are kept whole, dots included: `VRX.PORT=8082` gives {"VRX.PORT":"8082"}, not a nested
// object, so `app=x` and `app.url=y` can live side by side; the configuration store reads a
// dotted key from either form. Every value is text. The text is taken as UTF-8. Errors start
// with "line N: ".
[[nodiscard]] Result<nlohmann::json> ParseProperties(std::string_view text);

}  // namespace quenda
