#include "terminal/progress_drawing.hpp"

#include "support/checks/terminal_columns.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace quenda {
namespace {

[[nodiscard]] std::string repeat(const std::string& cell, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += cell;
    return out;
}

[[nodiscard]] int columnsOf(const std::string& drawing) { return testing::TerminalColumnsTaken(drawing); }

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
    // Width, value, total, marker step, finished, terminal, colour, percentage colour, phase,
    // estimate, elapsed.
    const Case cases[] = {
        {"nothing done", {40, 0, 330, 0, false, true, true, 36, "", "", {}},
         "\r" + Label + " ┣" + repeat(".", 18) + "┫  " + percent("0.00%") + "  "},
        // ceil(1/330*18) = 1: the single done cell is the marker.
        {"one step of 330", {40, 1, 330, 0, false, true, true, 36, "", "", {}},
         "\r" + Label + " ┣↖" + repeat(".", 17) + "┫  " + percent("0.30%") + "  "},
        // 19/330*18 = 1.04 rounds up to two cells.
        {"cells round up", {40, 19, 330, 0, false, true, true, 36, "", "", {}},
         "\r" + Label + " ┣┃↖" + repeat(".", 16) + "┫  " + percent("5.76%") + "  "},
        {"half, second marker", {40, 165, 330, 5, false, true, true, 33, "", "", {}},
         "\r" + Label + " ┣" + repeat("┃", 8) + "↗" + repeat(".", 9) + "┫  " + percent("50.00%", 33) + " "},
        {"full while running keeps the marker", {40, 330, 330, 2, false, true, true, 30, "", "", {}},
         "\r" + Label + " ┣" + repeat("┃", 17) + "↘┫  " + percent("100.00%", 30)},
        {"finished full: no marker, line feed", {40, 330, 330, 3, true, true, true, 32, "", "", {}},
         "\r" + Label + " ┣" + repeat("┃", 18) + "┫  " + percent("100.00%", 32) + "\n"},
        // The bar measures against the raised total; the percentage against the real one.
        {"past the total", {40, 331, 330, 3, false, true, true, 36, "", "", {}},
         "\r" + Label + " ┣" + repeat("┃", 17) + "↙┫  " + percent("100.30%")},
        // Past the total the raised total equals the value: finished, the bar is complete.
        {"finished past the total", {40, 331, 330, 4, true, true, true, 36, "", "", {}},
         "\r" + Label + " ┣" + repeat("┃", 18) + "┫  " + percent("100.30%") + "\n"},
        {"finished short of the total", {40, 165, 330, 1, true, true, true, 36, "", "", {}},
         "\r" + Label + " ┣" + repeat("┃", 8) + "↗" + repeat(".", 9) + "┫  " + percent("50.00%") + " \n"},
        {"no colour on a terminal", {40, 165, 330, 0, false, true, false, 36, "", "", {}},
         "\rDeploying: ┣" + repeat("┃", 8) + "↖" + repeat(".", 9) + "┫  50.00% "},
        {"not a terminal: no return, padding or colour", {40, 165, 330, 0, false, false, true, 36, "", "", {}},
         "Deploying: ┣" + repeat("┃", 8) + "↖" + repeat(".", 9) + "┫  50.00%"},
        {"not a terminal, finished: no line feed", {40, 330, 330, 0, true, false, false, 36, "", "", {}},
         "Deploying: ┣" + repeat("┃", 18) + "┫  100.00%"},
        {"one cell", {23, 1, 330, 0, false, true, false, 36, "", "", {}}, "\rDeploying: ┣↖┫  0.30%  "},
        {"no room for cells", {22, 165, 330, 0, false, true, false, 36, "", "", {}}, "\rDeploying: ┣┫  50.00% "},
        // Narrower than the fixed parts: the bar goes, then the label, then the percentage is cut.
        {"no room for the bar", {21, 165, 330, 0, false, true, false, 36, "", "", {}}, "\rDeploying: 50.00%    "},
        {"no room for the label", {10, 165, 330, 0, false, true, false, 36, "", "", {}}, "\r50.00%    "},
        {"no room for the percentage", {4, 165, 330, 0, true, true, true, 36, "", "", {}}, "\r" + percent("50.0") + "\n"},
        {"narrow off a terminal", {17, 165, 330, 0, false, false, true, 36, "", "", {}}, "Deploying: 50.00%"},
        {"long percentage takes its columns", {40, 33000, 330, 0, false, true, false, 36, "", "", {}},
         "\rDeploying: ┣" + repeat("┃", 15) + "↖┫  10000.00%"},
        {"no total", {40, 0, 0, 0, false, false, false, 36, "", "", {}}, "Deploying: ┣" + repeat(".", 18) + "┫  0.00%"},
        // The phase takes its columns from the bar, and stands where a 100.00% would end.
        {"phase beside the bar", {50, 165, 330, 0, false, false, false, 36, "Deploying", "", {}},
         "Deploying: ┣" + repeat("┃", 8) + "↖" + repeat(".", 8) + "┫  50.00%   Deploying"},
        {"phase on a terminal", {50, 330, 330, 0, true, true, false, 36, "Deploying", "", {}},
         "\rDeploying: ┣" + repeat("┃", 17) + "┫  100.00%  Deploying\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawProgress(c.input), c.want);
    }
}

[[nodiscard]] ProgressFrame waiting(int width, std::string phase, std::string estimate, std::chrono::seconds elapsed) {
    ProgressFrame frame{width, 165, 330, 0, false, false, false, 36, std::move(phase), std::move(estimate), elapsed};
    return frame;
}

// The phase's text gives way as the line narrows: first Microsoft's words, then the phase, and
// only then the bar's cells; the elapsed time stays to the end.
TEST(DrawProgress, ThePhaseGivesWayBeforeTheBar) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        ProgressFrame input;
        std::string want;
    };
    const std::string bar10 = "┣" + repeat("┃", 4) + "↖" + repeat(".", 5) + "┫";
    const Case cases[] = {
        {"everything at 100 columns", waiting(100, "Deploying", "up to an hour", 725s),
         "Deploying: ┣" + repeat("┃", 10) + "↖" + repeat(".", 11) + "┫  50.00%   Deploying; 12m05s so far; Microsoft says up to an hour"},
        {"Microsoft's words made short at 80", waiting(80, "Deploying", "up to an hour", 725s),
         "Deploying: ┣" + repeat("┃", 10) + "↖" + repeat(".", 11) + "┫  50.00%   Deploying; 12m05s of up to an hour"},
        {"without the estimate at 60", waiting(60, "Deploying", "up to an hour", 725s),
         "Deploying: ┣" + repeat("┃", 5) + "↖" + repeat(".", 6) + "┫  50.00%   Deploying; 12m05s so far"},
        {"the phase's name goes at 40", waiting(40, "Deploying", "up to an hour", 725s),
         "Deploying: " + bar10 + "  50.00%   12m05s"},
        // The bar is measured with ElapsedColumns for the time: it keeps its length as the time grows.
        {"a short time keeps the bar's length", waiting(40, "Deploying", "up to an hour", 5s),
         "Deploying: " + bar10 + "  50.00%   5s"},
        {"then the bar gives way", waiting(34, "Deploying", "up to an hour", 725s),
         "Deploying: ┣┃↖..┫  50.00%   12m05s"},
        {"then the phase goes", waiting(28, "Deploying", "up to an hour", 725s),
         "Deploying: ┣┃┃↖...┫  50.00%"},
        {"no estimate: the phase and its time", waiting(80, "looking again after a failed read", "", 45s),
         "Deploying: ┣" + repeat("┃", 7) + "↖" + repeat(".", 7) + "┫  50.00%   looking again after a failed read; 45s"},
        {"an hour and more", waiting(70, "waiting for the certificate", "a few minutes", 3725s),
         "Deploying: ┣" + repeat("┃", 5) + "↖" + repeat(".", 5) + "┫  50.00%   waiting for the certificate; 1h02m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawProgress(c.input), c.want);
        EXPECT_LE(columnsOf(DrawProgress(c.input)), c.input.Width);
    }
}

TEST(DrawProgress, ElapsedTimes) {
    using namespace std::chrono_literals;
    EXPECT_EQ(ElapsedText(0s), "0s");
    EXPECT_EQ(ElapsedText(59s), "59s");
    EXPECT_EQ(ElapsedText(60s), "1m00s");
    EXPECT_EQ(ElapsedText(3599s), "59m59s");
    EXPECT_EQ(ElapsedText(3600s), "1h00m");
    EXPECT_EQ(ElapsedText(36000s + 59s), "10h00m");
}

// On a terminal every drawing fills exactly the line, whatever the value and the phase, so the
// next carriage return overwrites all of it and nothing wraps; off a terminal it never passes it.
TEST(DrawProgress, TerminalDrawingsSpanTheWidth) {
    using namespace std::chrono_literals;
    struct Phase {
        std::string what;
        std::string estimate;
        std::optional<std::chrono::seconds> elapsed;
    };
    const Phase phases[] = {
        {"", "", std::nullopt},
        {"waiting for the certificate", "", std::nullopt},
        {"Running; waiting for secure LDAP", "a few minutes", 59s},
        {"Deploying", "up to an hour", 3599s},
        {"looking again after a failed read", "", 40000s},
    };
    for (int width = 1; width <= 213; ++width) {
        for (std::int64_t value : {0, 1, 99, 330, 331, 33000}) {
            for (const Phase& phase : phases) {
                SCOPED_TRACE(::testing::Message() << "width " << width << ", value " << value << ", " << phase.what);
                ProgressFrame frame{width, value, 330, static_cast<std::uint64_t>(value), value == 330, true, true, 35,
                                    phase.what, phase.estimate, phase.elapsed};
                ASSERT_EQ(columnsOf(DrawProgress(frame)), width);
                frame.Terminal = false;
                ASSERT_LE(columnsOf(DrawProgress(frame)), width);
            }
        }
    }
}

}  // namespace
}  // namespace quenda
