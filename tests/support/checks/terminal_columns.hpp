#pragma once
// How many terminal columns a drawing takes.

#include "base/utf8_text.hpp"

#include <string>

namespace quenda::testing {

// One column a character, none for escape sequences, carriage returns and line feeds; -1 for
// text that is no UTF-8.
[[nodiscard]] inline int TerminalColumnsTaken(const std::string& drawing) {
    int columns = 0;
    for (std::size_t i = 0; i < drawing.size();) {
        if (drawing[i] == '\x1b') {
            i = drawing.find('m', i) + 1;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(drawing, i, codePoint);
        if (length == 0) return -1;
        if (codePoint != '\r' && codePoint != '\n') ++columns;
        i += length;
    }
    return columns;
}

}  // namespace quenda::testing
