#pragma once
// One drawing of the deployment's progress display, as bytes for standard error. Pure:
// the drawing thread gathers the facts (terminal width, value, colours) and writes the result.

#include <cstdint>
#include <string>

namespace quenda {

struct ProgressFrame {
    int Width = 100;          // terminal columns of the line
    std::int64_t Value = 0;   // steps done so far; may pass Total
    std::int64_t Total = 0;   // steps of a full bar
    std::uint64_t MarkerStep = 0;  // drawings so far; picks the turning marker
    bool Finished = false;    // the last drawing
    bool Terminal = false;    // standard error is a terminal
    bool Colour = false;      // standard output is a terminal and TERM is not "dumb"
    int PercentColour = 36;   // ANSI foreground colour 30..36 of the percentage
    std::string Phase;        // what is being waited for, drawn after the percentage; may be empty
};

// Columns the percentage always has to itself: "100.00%". A steady reserve keeps the bar's
// length from changing as the percentage grows; longer percentages (past 999.99%) take more.
inline constexpr int PercentColumns = 7;

// The drawing: "Deploying:" (red), a blank, "┣" + W inner cells + "┫", two blanks, the
// percentage Value*100/Total with two decimals and "%", then, when there is a Phase, two blanks
// and the Phase (ASCII, one column a byte). W is the width less the label (10), the blanks
// (1 + 2), the bar's two ends, max(PercentColumns, the percentage's length) and the Phase with
// its blanks, never below 0. Of the W cells, ceil(Value / max(Total, Value) * W) are done: "┃", the last
// one the marker "↖", "↗", "↘", "↙" chosen by MarkerStep, unless Finished with Value at or
// past Total; the rest are ".". On a terminal the drawing starts with "\r", is padded with
// blanks to Width and, when Finished, ends with "\n"; colour codes are written only on a
// terminal with Colour. A Total of 0 or less draws an empty bar at 0.00%.
[[nodiscard]] std::string DrawProgress(const ProgressFrame& frame);

}  // namespace quenda
