#include "core/colour_choice.hpp"

#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/terminal/pty.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace quenda {
namespace {

TEST(ColourWanted, OnlyOnATerminalThatIsNotDumbAndWithoutNoColor) {
    struct Case {
        const char* name;
        bool terminal;
        std::optional<std::string> term;
        std::optional<std::string> noColor;
        bool want;
    };
    const Case cases[] = {
        {"a terminal", true, "xterm-256color", std::nullopt, true},
        {"a terminal without TERM", true, std::nullopt, std::nullopt, true},
        {"a dumb terminal", true, "dumb", std::nullopt, false},
        {"NO_COLOR set", true, "xterm", "1", false},
        // no-color.org: any text at all, even "0", turns colour off; the empty text does not.
        {"NO_COLOR set to 0", true, "xterm", "0", false},
        {"NO_COLOR empty", true, "xterm", "", true},
        {"a pipe", false, "xterm", std::nullopt, false},
    };
    testing::PseudoTerminal terminal;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnv term("TERM", c.term);
        testing::ScopedEnv noColor("NO_COLOR", c.noColor);
        EXPECT_EQ(ColourWanted(c.terminal ? terminal.Slave() : pipeFds[1]), c.want);
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
}  // namespace quenda
