#pragma once
// The deployment's one-line progress display on standard error, redrawn by a thread of its own.

#include "core/clock.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace quenda {

// What the terminal looks like for the display. Where fd is a terminal its width is read again
// at every drawing, so a terminal made narrower mid-run gets drawings that fit it.
struct ProgressTerminal {
    int fd = 2;             // where drawings go
    int width = 100;        // columns of the line when fd is no terminal or tells no width
    bool terminal = false;  // fd is a terminal: carriage returns, padding, the final line feed
    bool colour = false;    // colour codes wanted: ColourWanted for standard output

    // Standard error, the controlling terminal's width (100 when unknown), and the colour rule.
    [[nodiscard]] static ProgressTerminal OfThisProcess();
};

// What the run waits for, drawn after the percentage.
struct ProgressPhase {
    std::string what;      // "Deploying", "waiting for the certificate" (ASCII); empty for none
    std::string estimate;  // how long Microsoft says the step takes, in its words; empty when it says nothing
};

// Owns the drawing thread, which draws 200 ms after the start and every 200 ms after that
// (through the clock seam, so tests step it by hand); off a terminal it writes only the drawings
// that differ from the last one written in more than the elapsed time. Only the workflow
// advances the value. Given elapsedFrom (a time of the clock current at construction), every
// drawing says how long has passed since, beside the phase; that clock must then outlive the
// drawing thread.
// Finish draws once more and waits until that drawing is written. Destroyed unfinished (the run
// ends on a fatal line meanwhile), it leaves the thread drawing until the process ends: the
// thread shares its state, so nothing is destroyed under it and nothing waits for it.
class ProgressDisplay {
public:
    ProgressDisplay(std::int64_t total, ProgressTerminal terminal,
                    std::optional<Clock::TimePoint> elapsedFrom = std::nullopt);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    void Advance();
    // What the run waits for now, drawn beside the bar from the next drawing on.
    void SetPhase(ProgressPhase phase);
    [[nodiscard]] std::int64_t Value() const;
    void Finish();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread drawer_;
};

}  // namespace quenda
