#include "config/bool_text.hpp"

#include <algorithm>
#include <array>

namespace quenda {

std::optional<bool> ParseBoolText(std::string_view text) {
    static constexpr std::array<std::string_view, 6> Truths = {"1", "t", "T", "TRUE", "true", "True"};
    static constexpr std::array<std::string_view, 6> Falsehoods = {"0", "f", "F", "FALSE", "false", "False"};
    if (std::ranges::find(Truths, text) != Truths.end()) return true;
    if (std::ranges::find(Falsehoods, text) != Falsehoods.end()) return false;
    return std::nullopt;
}

}  // namespace quenda
