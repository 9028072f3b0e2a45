#include "terminal/progress_drawing.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quenda {
namespace {

constexpr const char* Label = "Deploying:";
constexpr int LabelColumns = 10;
constexpr int LabelColour = 31;
constexpr const char* BarStart = "┣";
constexpr const char* BarEnd = "┫";
constexpr const char* DoneCell = "┃";
constexpr const char* OpenCell = ".";
constexpr const char* Markers[] = {"↖", "↗", "↘", "↙"};

[[nodiscard]] std::string coloured(std::string_view text, int colour, bool enabled) {
    if (!enabled) return std::string(text);
    return fmt::format("\x1b[{}m{}\x1b[0m", colour, text);
}

}  // namespace

std::string DrawProgress(const ProgressFrame& frame) {
    const bool positive = frame.Total > 0;
    const std::int64_t value = std::max<std::int64_t>(frame.Value, 0);
    const std::string percent =
        fmt::format("{:.2f}%", positive ? static_cast<double>(value) * 100.0 / static_cast<double>(frame.Total) : 0.0);
    const int percentColumns = std::max(PercentColumns, static_cast<int>(percent.size()));
    const int phaseColumns = frame.Phase.empty() ? 0 : 2 + static_cast<int>(frame.Phase.size());
    const int cells = std::max(0, frame.Width - LabelColumns - 1 - 2 - 2 - percentColumns - phaseColumns);

    // The bar compares against the raised total, so a value past the total shows a full bar.
    // Integer ceiling: a floating quotient could round 30 cells up to 31.
    const std::int64_t raised = std::max(frame.Total, value);
    const std::int64_t done = positive ? (value * cells + raised - 1) / raised : 0;
    // Finished at or past the total, the bar is complete: no cell is still moving.
    const bool markerShown = !(frame.Finished && value == raised);

    const bool colour = frame.Terminal && frame.Colour;
    std::string out;
    if (frame.Terminal) out += '\r';
    out += coloured(Label, LabelColour, colour);
    out += ' ';
    out += BarStart;
    for (std::int64_t cell = 0; cell < cells; ++cell) {
        if (cell >= done) {
            out += OpenCell;
        } else if (cell == done - 1 && markerShown) {
            out += Markers[frame.MarkerStep % 4];
        } else {
            out += DoneCell;
        }
    }
    out += BarEnd;
    out += "  ";
    out += coloured(percent, frame.PercentColour, colour);
    if (!frame.Phase.empty()) {
        // Under the percentage's reserve, so the phase stays put as the percentage grows.
        out.append(static_cast<std::size_t>(percentColumns - static_cast<int>(percent.size())) + 2, ' ');
        out += frame.Phase;
    }

    if (frame.Terminal) {
        const int used = LabelColumns + 1 + 2 + cells + 2 + (frame.Phase.empty() ? static_cast<int>(percent.size())
                                                                                   : percentColumns + phaseColumns);
        if (frame.Width > used) out.append(static_cast<std::size_t>(frame.Width - used), ' ');
        if (frame.Finished) out += '\n';
    }
    return out;
}

}  // namespace quenda
