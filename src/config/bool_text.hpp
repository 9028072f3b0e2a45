#pragma once
// The words that mean true or false wherever a setting or a flag holds a boolean as text.

#include <array>
#include <optional>
#include <string_view>

namespace quenda {

inline constexpr std::array<std::string_view, 6> TrueWords = {"1", "t", "T", "TRUE", "true", "True"};
inline constexpr std::array<std::string_view, 6> FalseWords = {"0", "f", "F", "FALSE", "false", "False"};

// TrueWords are true, FalseWords false; anything else is no boolean.
[[nodiscard]] std::optional<bool> ParseBoolText(std::string_view text);

}  // namespace quenda
