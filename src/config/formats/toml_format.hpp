#pragma once
// Configuration documents written in TOML.

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quenda {

// Tables become objects, arrays lists; strings, integers, finite floats and booleans keep
// their kind. Dates and times become their TOML text ("1979-05-27T07:32:00Z"), and the floats
// inf, -inf and nan become those words as text, since JSON has no such numbers. Errors start
// with "line L, column C: " where the parser knows them.
[[nodiscard]] Result<nlohmann::json> ParseTomlConfig(std::string_view text);

}  // namespace quenda
