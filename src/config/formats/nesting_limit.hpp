#pragma once
// How deep a configuration document may nest. Settings live one or two levels down; the
// limit only exists so that hostile or broken files cannot exhaust the stack of a parser.

#include <string>

namespace quenda {

// The top-level object counts as the first level.
inline constexpr int MaxConfigNesting = 64;

[[nodiscard]] inline std::string NestingTooDeepText() {
    return "nested deeper than " + std::to_string(MaxConfigNesting) + " levels";
}

}  // namespace quenda
