#include "terminal/progress_display.hpp"

#include "core/clock.hpp"
#include "core/colour_choice.hpp"
#include "core/std_streams.hpp"
#include "terminal/terminal.hpp"
#include "terminal/progress_drawing.hpp"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace quenda {

namespace {

constexpr std::chrono::milliseconds RedrawPeriod{200};
constexpr int UnknownWidth = 100;

}  // namespace

ProgressTerminal ProgressTerminal::OfThisProcess() {
    ProgressTerminal facts;
    facts.fd = STDERR_FILENO;
    int columns = TerminalColumns();
    facts.width = columns > 0 ? columns : UnknownWidth;
    facts.terminal = IsTerminal(STDERR_FILENO);
    // Standard output, not the display's standard error, decides: it is where the log lines go,
    // whose colours the display's match.
    facts.colour = ColourWanted(STDOUT_FILENO);
    return facts;
}

// Shared by the workflow and the drawing thread; lives as long as either holds it.
struct ProgressDisplay::Shared {
    Shared(std::int64_t total, ProgressTerminal terminal, std::optional<Clock::TimePoint> elapsedFrom)
        : total(total),
          terminal(terminal),
          clock(CurrentClock()),
          elapsedFrom(elapsedFrom),
          ticker(clock.StartTicker(RedrawPeriod)) {}

    // A terminal may be resized at any moment; a line wider than it wraps, and every later
    // carriage return then redraws only the last of its rows.
    [[nodiscard]] int width() const {
        if (terminal.terminal) {
            if (int columns = TerminalColumnsOf(terminal.fd); columns > 0) return columns;
        }
        return terminal.width;
    }

    void draw(bool finished) {
        ProgressFrame frame;
        frame.Width = width();
        frame.Value = value.load();
        frame.Total = total;
        frame.MarkerStep = markerStep;
        frame.Finished = finished;
        frame.Terminal = terminal.terminal;
        frame.Colour = terminal.colour;
        frame.PercentColour = std::uniform_int_distribution<int>(30, 36)(random);
        {
            std::lock_guard lock(phaseMutex);
            frame.Phase = phase.what;
            frame.Estimate = phase.estimate;
        }
        if (elapsedFrom) frame.Elapsed = std::chrono::floor<std::chrono::seconds>(clock.Now() - *elapsedFrom);
        // Off a terminal nothing is drawn over: every drawing stays in the log or pipe it went
        // to. One that would show nothing new but a turned marker or a later time is left out,
        // and the marker turns with the drawings written, so half an hour leaves some 200
        // drawings, not 9000.
        if (!terminal.terminal && repeatsLastWritten(frame)) return;
        ++markerStep;
        std::string drawing = DrawProgress(frame);
        // A display that cannot be written is no reason to stop the deployment.
        (void)WriteAll(terminal.fd, drawing);
        if (!terminal.terminal) {
            lastWritten = std::move(drawing);
            lastWrittenElapsed = frame.Elapsed;
        }
    }

    // Whether the frame, drawn with the marker and the time of the last drawing written, is
    // that drawing.
    [[nodiscard]] bool repeatsLastWritten(ProgressFrame frame) const {
        if (markerStep == 0) return false;  // nothing written yet
        frame.MarkerStep = markerStep - 1;
        frame.Elapsed = lastWrittenElapsed;
        return DrawProgress(frame) == lastWritten;
    }

    const std::int64_t total;
    const ProgressTerminal terminal;
    Clock& clock;
    const std::optional<Clock::TimePoint> elapsedFrom;
    std::atomic<std::int64_t> value = 0;
    std::mutex phaseMutex;  // guards phase, which the workflow sets and the drawing thread reads
    ProgressPhase phase;
    const std::unique_ptr<Ticker> ticker;
    // Only the drawing thread touches these four.
    std::uint64_t markerStep = 0;  // drawings written so far
    std::minstd_rand random{std::random_device{}()};
    std::string lastWritten;  // off a terminal only
    std::optional<std::chrono::seconds> lastWrittenElapsed;

    // Guards the finishing hand-off.
    std::mutex mutex;
    std::condition_variable finishedDrawing;
    bool finishing = false;
    bool lastDrawingWritten = false;
};

ProgressDisplay::ProgressDisplay(std::int64_t total, ProgressTerminal terminal,
                                 std::optional<Clock::TimePoint> elapsedFrom)
    : shared_(std::make_shared<Shared>(total, terminal, elapsedFrom)) {
    drawer_ = std::thread([shared = shared_] {
        while (shared->ticker->Wait()) shared->draw(false);
        std::unique_lock lock(shared->mutex);
        if (!shared->finishing) return;
        lock.unlock();
        shared->draw(true);
        lock.lock();
        shared->lastDrawingWritten = true;
        shared->finishedDrawing.notify_all();
    });
}

ProgressDisplay::~ProgressDisplay() {
    if (drawer_.joinable()) drawer_.detach();
}

void ProgressDisplay::Advance() { shared_->value.fetch_add(1); }

void ProgressDisplay::SetPhase(ProgressPhase phase) {
    std::lock_guard lock(shared_->phaseMutex);
    shared_->phase = std::move(phase);
}

std::int64_t ProgressDisplay::Value() const { return shared_->value.load(); }

void ProgressDisplay::Finish() {
    if (!drawer_.joinable()) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->finishing = true;
    }
    shared_->ticker->Stop();
    std::unique_lock lock(shared_->mutex);
    shared_->finishedDrawing.wait(lock, [this] { return shared_->lastDrawingWritten; });
    lock.unlock();
    drawer_.join();
}

}  // namespace quenda
