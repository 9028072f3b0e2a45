#include "terminal/progress_drawing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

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

// One way to say the phase, and the columns the bar leaves it.
struct PhaseText {
    std::string text;
    int reserved = 0;  // its length with the elapsed time counted as at least ElapsedColumns
};

// The ways to say the phase, from the fullest to the barest; none when there is nothing to say.
[[nodiscard]] std::vector<PhaseText> phaseTexts(const ProgressFrame& frame) {
    const std::string& what = frame.Phase;
    const std::string& estimate = frame.Estimate;
    std::vector<PhaseText> texts;
    if (!frame.Elapsed) {
        if (what.empty()) return texts;
        if (!estimate.empty()) texts.push_back({what + "; Microsoft says " + estimate, 0});
        texts.push_back({what, 0});
    } else {
        const std::string elapsed = ElapsedText(*frame.Elapsed);
        if (!what.empty()) {
            if (!estimate.empty()) {
                texts.push_back({what + "; " + elapsed + " so far; Microsoft says " + estimate, 0});
                texts.push_back({what + "; " + elapsed + " of " + estimate, 0});
            }
            texts.push_back({what + "; " + elapsed + " so far", 0});
            texts.push_back({what + "; " + elapsed, 0});
        }
        texts.push_back({elapsed, 0});
    }
    const int growth = frame.Elapsed ? std::max(0, ElapsedColumns - static_cast<int>(ElapsedText(*frame.Elapsed).size())) : 0;
    for (PhaseText& text : texts) text.reserved = static_cast<int>(text.text.size()) + growth;
    return texts;
}

// Too narrow for a bar: what is left of the label and the percentage, cut at the width.
[[nodiscard]] std::string drawNarrow(const ProgressFrame& frame, const std::string& percent, bool colour) {
    std::string out;
    if (frame.Terminal) out += '\r';
    const int width = std::max(0, frame.Width);
    const int labelled = LabelColumns + 1 + static_cast<int>(percent.size());
    int used = 0;
    if (labelled <= width) {
        out += coloured(Label, LabelColour, colour);
        out += ' ';
        out += coloured(percent, frame.PercentColour, colour);
        used = labelled;
    } else {
        const std::string cut = percent.substr(0, static_cast<std::size_t>(std::min<int>(width, percent.size())));
        if (!cut.empty()) out += coloured(cut, frame.PercentColour, colour);
        used = static_cast<int>(cut.size());
    }
    if (frame.Terminal) {
        out.append(static_cast<std::size_t>(width - used), ' ');
        if (frame.Finished) out += '\n';
    }
    return out;
}

}  // namespace

std::string ElapsedText(std::chrono::seconds elapsed) {
    const long long seconds = std::max<long long>(elapsed.count(), 0);
    if (seconds < 60) return fmt::format("{}s", seconds);
    if (seconds < 3600) return fmt::format("{}m{:02}s", seconds / 60, seconds % 60);
    return fmt::format("{}h{:02}m", seconds / 3600, seconds / 60 % 60);
}

std::string DrawProgress(const ProgressFrame& frame) {
    const bool positive = frame.Total > 0;
    const std::int64_t value = std::max<std::int64_t>(frame.Value, 0);
    const std::string percent =
        fmt::format("{:.2f}%", positive ? static_cast<double>(value) * 100.0 / static_cast<double>(frame.Total) : 0.0);
    const int percentColumns = std::max(PercentColumns, static_cast<int>(percent.size()));
    const bool colour = frame.Terminal && frame.Colour;

    // What the label, the bar's ends, the blanks and the percentage leave for cells and phase.
    const int room = frame.Width - LabelColumns - 1 - 2 - 2 - percentColumns;
    if (room < 0) return drawNarrow(frame, percent, colour);

    // The phase gives way first, down to its barest words; then the bar; then the phase goes.
    const std::vector<PhaseText> texts = phaseTexts(frame);
    const PhaseText* phase = nullptr;
    for (const PhaseText& text : texts) {
        if (room - 2 - text.reserved >= BarCellsKept) {
            phase = &text;
            break;
        }
    }
    if (phase == nullptr && !texts.empty() && room - 2 - texts.back().reserved >= 0) phase = &texts.back();
    const int cells = phase == nullptr ? room : room - 2 - phase->reserved;

    // The bar compares against the raised total, so a value past the total shows a full bar.
    // Integer ceiling: a floating quotient could round 30 cells up to 31.
    const std::int64_t raised = std::max(frame.Total, value);
    const std::int64_t done = positive ? (value * cells + raised - 1) / raised : 0;
    // Finished at or past the total, the bar is complete: no cell is still moving.
    const bool markerShown = !(frame.Finished && value == raised);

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
    int used = LabelColumns + 1 + 2 + cells + 2 + static_cast<int>(percent.size());
    if (phase != nullptr) {
        // Under the percentage's reserve, so the phase stays put as the percentage grows.
        const int gap = percentColumns - static_cast<int>(percent.size()) + 2;
        out.append(static_cast<std::size_t>(gap), ' ');
        out += phase->text;
        used += gap + static_cast<int>(phase->text.size());
    }

    if (frame.Terminal) {
        if (frame.Width > used) out.append(static_cast<std::size_t>(frame.Width - used), ' ');
        if (frame.Finished) out += '\n';
    }
    return out;
}

}  // namespace quenda
