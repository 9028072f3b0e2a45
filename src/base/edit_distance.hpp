#pragma once
// How far apart two words are, for the "did you mean" of a mistyped command word or setting.

#include <cstddef>
#include <string_view>

namespace quenda {

// The number of single-byte insertions, deletions and substitutions that turn a into b
// (Levenshtein); a swap of two neighbours counts two. Case counts: fold it first if it must not.
[[nodiscard]] std::size_t EditDistance(std::string_view a, std::string_view b);

}  // namespace quenda
