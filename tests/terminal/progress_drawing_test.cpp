#include "terminal/progress_drawing.hpp"

#include "base/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

[[nodiscard]] std::string repeat(const std::string& cell, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += cell;
    return out;
}

// Terminal columns the drawing takes: one per character, none for escape sequences, carriage
// returns and line feeds.
[[nodiscard]] int columnsOf(const std::string& drawing) {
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

const std::string Label = "\x1b[31mDeploying:\x1b[0m";

[[nodiscard]] std::string percent(const std::string& text, int colour = 36) {
    return "\x1b[" + std::to_string(colour) + "m" + text + "\x1b[0m";
}

// Width 40 leaves 18 inner cells: 40 - "Deploying:" (10) - blanks (1 + 2) - bar ends (2) - 7
// columns reserved for the percentage.
TEST(DrawProgress, Drawings) {
    struct Case {
        const char* name;
        ProgressFrame input;
        std::string want;
    };
    // Width, value, total, marker step, finished, terminal, colour, percentage colour.
    const Case cases[] = {
        {"nothing done", {40, 0, 330, 0, false, true, true, 36, ""},
         "\r" + Label + " ┣" + repeat(".", 18) + "┫  " + percent("0.00%") + "  "},
        // ceil(1/330*18) = 1: the single done cell is the marker.
        {"one step of 330", {40, 1, 330, 0, false, true, true, 36, ""},
         "\r" + Label + " ┣↖" + repeat(".", 17) + "┫  " + percent("0.30%") + "  "},
        // 19/330*18 = 1.04 rounds up to two cells.
        {"cells round up", {40, 19, 330, 0, false, true, true, 36, ""},
         "\r" + Label + " ┣┃↖" + repeat(".", 16) + "┫  " + percent("5.76%") + "  "},
        {"half, second marker", {40, 165, 330, 5, false, true, true, 33, ""},
         "\r" + Label + " ┣" + repeat("┃", 8) + "↗" + repeat(".", 9) + "┫  " + percent("50.00%", 33) + " "},
        {"full while running keeps the marker", {40, 330, 330, 2, false, true, true, 30, ""},
         "\r" + Label + " ┣" + repeat("┃", 17) + "↘┫  " + percent("100.00%", 30)},
        {"finished full: no marker, line feed", {40, 330, 330, 3, true, true, true, 32, ""},
         "\r" + Label + " ┣" + repeat("┃", 18) + "┫  " + percent("100.00%", 32) + "\n"},
        // The bar measures against the raised total; the percentage against the real one.
        {"past the total", {40, 331, 330, 3, false, true, true, 36, ""},
         "\r" + Label + " ┣" + repeat("┃", 17) + "↙┫  " + percent("100.30%")},
        // Past the total the raised total equals the value: finished, the bar is complete.
        {"finished past the total", {40, 331, 330, 4, true, true, true, 36, ""},
         "\r" + Label + " ┣" + repeat("┃", 18) + "┫  " + percent("100.30%") + "\n"},
        {"finished short of the total", {40, 165, 330, 1, true, true, true, 36, ""},
         "\r" + Label + " ┣" + repeat("┃", 8) + "↗" + repeat(".", 9) + "┫  " + percent("50.00%") + " \n"},
        {"no colour on a terminal", {40, 165, 330, 0, false, true, false, 36, ""},
         "\rDeploying: ┣" + repeat("┃", 8) + "↖" + repeat(".", 9) + "┫  50.00% "},
        {"not a terminal: no return, padding or colour", {40, 165, 330, 0, false, false, true, 36, ""},
         "Deploying: ┣" + repeat("┃", 8) + "↖" + repeat(".", 9) + "┫  50.00%"},
        {"not a terminal, finished: no line feed", {40, 330, 330, 0, true, false, false, 36, ""},
         "Deploying: ┣" + repeat("┃", 18) + "┫  100.00%"},
        {"one cell", {23, 1, 330, 0, false, true, false, 36, ""}, "\rDeploying: ┣↖┫  0.30%  "},
        {"no room for cells", {22, 165, 330, 0, false, true, false, 36, ""}, "\rDeploying: ┣┫  50.00% "},
        // Narrower than the fixed parts: nothing is cut and nothing padded.
        {"narrower than the text", {10, 165, 330, 0, false, true, false, 36, ""}, "\rDeploying: ┣┫  50.00%"},
        {"long percentage takes its columns", {40, 33000, 330, 0, false, true, false, 36, ""},
         "\rDeploying: ┣" + repeat("┃", 15) + "↖┫  10000.00%"},
        {"no total", {40, 0, 0, 0, false, false, false, 36, ""}, "Deploying: ┣" + repeat(".", 18) + "┫  0.00%"},
        // The phase takes its columns from the bar, and stands where a 100.00% would end.
        {"phase beside the bar", {50, 165, 330, 0, false, false, false, 36, "Deploying"},
         "Deploying: ┣" + repeat("┃", 8) + "↖" + repeat(".", 8) + "┫  50.00%   Deploying"},
        {"phase on a terminal", {50, 330, 330, 0, true, true, false, 36, "Deploying"},
         "\rDeploying: ┣" + repeat("┃", 17) + "┫  100.00%  Deploying\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawProgress(c.input), c.want);
    }
}

// On a terminal every drawing fills exactly the line, whatever the value, so the next
// carriage return overwrites all of it.
TEST(DrawProgress, TerminalDrawingsSpanTheWidth) {
    for (int width : {22, 23, 41, 80, 100, 213}) {
        for (std::int64_t value : {0, 1, 2, 99, 164, 329, 330, 331, 400}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << ", value " << value);
            ProgressFrame frame{width, value, 330, static_cast<std::uint64_t>(value), value == 330, true, true, 35, ""};
            EXPECT_EQ(columnsOf(DrawProgress(frame)), width);
            frame.Phase = "waiting for the certificate";
            if (width > 50) {
                EXPECT_EQ(columnsOf(DrawProgress(frame)), width) << "with a phase";
            }
        }
    }
}

}  // namespace
}  // namespace quenda
