#pragma once
// Configuration documents written in YAML.

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quenda {

// The first document of the text; it must be a mapping, or empty (an empty configuration).
// Mappings become objects, sequences lists, nulls null. A plain (unquoted, untagged) scalar
// becomes a boolean when it is true or false (also True, TRUE, False, FALSE), an integer when
// it is a decimal whole number without leading zeros, 0x hexadecimal or 0o octal that fits in
// 64 bits, a floating-point number when it is a finite decimal fraction; every other scalar,
// and every quoted one, is text. Leading zeros keep a value as text, so "007" read as text
// stays "007". Mapping keys must be scalars. Errors start with "line L, column C: " where the
// parser knows them.
[[nodiscard]] Result<nlohmann::json> ParseYamlConfig(std::string_view text);

}  // namespace quenda
