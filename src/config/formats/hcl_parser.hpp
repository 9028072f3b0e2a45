#pragma once
// A parser for the part of HCL that people write in configuration files.

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quenda {

// Understands attributes (`key = value`, also `key: value`), blocks with and without labels,
// object values `{ a = 1, b = "x" }` with comma- or newline-separated members, lists with an
// optional trailing comma, double-quoted strings with escapes, heredocs (`<<EOF`, and `<<-EOF`
// which strips the common indentation), numbers (decimal, negative, fractional, exponent, 0x),
// true, false and null, and the comment forms #, // and /* */. Bare names may contain letters,
// digits, '_', '-' and '.', so `VRX.PORT = 8082` is one attribute named "VRX.PORT".
//
// Blocks become nested objects, one level per label: `server "web" { port = 80 }` gives
// {"server":{"web":{"port":80}}}. Blocks of the same name merge; a name given two values in
// one object is an error. Expressions other than literals (references, function calls,
// arithmetic) are errors; "${...}" inside a string is kept as written. Errors start with
// "line L, column C: ".
[[nodiscard]] Result<nlohmann::json> ParseHcl(std::string_view text);

}  // namespace quenda
