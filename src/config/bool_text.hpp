#pragma once
// The words that mean true or false wherever a setting or a flag holds a boolean as text.

#include <optional>
#include <string_view>

namespace quenda {

// "1", "t", "T", "TRUE", "true", "True" are true; "0", "f", "F", "FALSE", "false", "False" are
// false; anything else is no boolean.
[[nodiscard]] std::optional<bool> ParseBoolText(std::string_view text);

}  // namespace quenda
