#pragma once
// Terminal facts and the password prompt's read.

#include "base/error.hpp"

#include <functional>
#include <string>

namespace quenda {

[[nodiscard]] bool IsTerminal(int fd);

// Reads one line from fd with the terminal's echo off, restoring the terminal's settings
// afterwards on every path (interrupts and hang-ups included). prompt runs once echo is off,
// so nothing typed the moment the prompt shows can be echoed. Stopped at the prompt (ctrl-z),
// the terminal gets its settings back while stopped and echo goes off again on resumption.
// The line ends at a line feed, which is not part of it; carriage returns are dropped; end of
// input ends the line when at least one character came. Fails when fd is no terminal (prompt
// still runs then), or on end of input before any character.
[[nodiscard]] Result<std::string> ReadPasswordLine(int fd, const std::function<void()>& prompt = {});

}  // namespace quenda

namespace quenda {

// The column count of the controlling terminal (asked through standard error, output, input,
// then /dev/tty); 0 when none can be read.
[[nodiscard]] int TerminalColumns();
// The column count of the terminal fd is; 0 when it is none or tells none.
[[nodiscard]] int TerminalColumnsOf(int fd);

}  // namespace quenda
