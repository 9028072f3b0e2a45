#pragma once
// A parser for dotenv files: one `KEY=value` per line, as shells and container tools write them.

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quenda {

// Lines are `KEY=value`, optionally preceded by `export `; blank lines and lines starting with
// '#' are skipped. Keys are made of letters, digits, '_', '.' and '-'; whitespace around keys
// and around unquoted values is dropped. An unquoted value ends at the line end or at a '#'
// that follows whitespace. 'single quotes' keep their content literally; "double quotes"
// understand \n, \r, \t, \", \\ and \$ (any other backslash stays as written). Both kinds of
// quote may span lines. Nothing is expanded: "${HOME}" stays as written. A later line for the
// same key wins. Every value is text. Errors start with "line N: ".
[[nodiscard]] Result<nlohmann::json> ParseDotenv(std::string_view text);

}  // namespace quenda
