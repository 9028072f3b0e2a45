#include "config/bool_text.hpp"

#include <algorithm>

namespace quenda {

std::optional<bool> ParseBoolText(std::string_view text) {
    if (std::ranges::find(TrueWords, text) != TrueWords.end()) return true;
    if (std::ranges::find(FalseWords, text) != FalseWords.end()) return false;
    return std::nullopt;
}

}  // namespace quenda
