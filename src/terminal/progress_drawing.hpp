#pragma once
// One drawing of the deployment's progress display, as bytes for standard error. Pure:
// the drawing thread gathers the facts (terminal width, value, colours) and writes the result.

#include <chrono>
#include <cstdint>
#include <optional>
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
    std::string Estimate;     // how long Microsoft says the phase takes ("up to an hour"); may be empty
    std::optional<std::chrono::seconds> Elapsed;  // how long the wait has run, drawn with the phase
};

// Columns the percentage always has to itself: "100.00%". A steady reserve keeps the bar's
// length from changing as the percentage grows; longer percentages (past 999.99%) take more.
inline constexpr int PercentColumns = 7;
// Columns an elapsed time is given when the bar is measured ("12m05s"), for the same reason.
inline constexpr int ElapsedColumns = 6;
// Inner cells the bar keeps while the phase's text is shortened; below them, the bar gives way.
inline constexpr int BarCellsKept = 10;

// "45s", "12m05s", "1h02m".
[[nodiscard]] std::string ElapsedText(std::chrono::seconds elapsed);

// The drawing: "Deploying:" (red), a blank, "┣" + W inner cells + "┫", two blanks, the
// percentage Value*100/Total with two decimals and "%", then, when there is something to say of
// the phase, two blanks and the phase's text (ASCII, one column a byte). Of the W cells,
// ceil(Value / max(Total, Value) * W) are done: "┃", the last one the marker "↖", "↗", "↘", "↙"
// chosen by MarkerStep, unless Finished with Value at or past Total; the rest are ".".
//
// The drawing never takes more than Width columns. The phase's text is the longest of these
// that leaves the bar BarCellsKept cells: "<Phase>; <elapsed> so far; Microsoft says
// <Estimate>", "<Phase>; <elapsed> of <Estimate>", "<Phase>; <elapsed> so far",
// "<Phase>; <elapsed>", "<elapsed>" (without an Elapsed: "<Phase>; Microsoft says <Estimate>",
// "<Phase>"); when none does, the shortest one takes cells from the bar, and when it does not fit
// even so it is left out. W is what the rest leaves: the width less the label (10), the blanks
// (1 + 2), the bar's two ends, max(PercentColumns, the percentage's length) and the phase's text
// with its blanks (its elapsed time counted as at least ElapsedColumns, so the bar does not
// shrink as the time grows), never below 0. Narrower than a bar can be drawn, the drawing is
// "Deploying: " and the percentage, or the percentage alone, cut at the width.
//
// On a terminal the drawing starts with "\r", is padded with blanks to Width and, when Finished,
// ends with "\n"; colour codes are written only on a terminal with Colour. A Total of 0 or less
// draws an empty bar at 0.00%.
[[nodiscard]] std::string DrawProgress(const ProgressFrame& frame);

}  // namespace quenda
