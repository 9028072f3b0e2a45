#pragma once
// Configuration documents written in JSON.

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quenda {

// Strict JSON (no comments). Blank text is an empty configuration; any other top level than
// an object is an error. Errors start with "line L, column C: " where the parser knows them.
[[nodiscard]] Result<nlohmann::json> ParseJsonConfig(std::string_view text);

}  // namespace quenda
