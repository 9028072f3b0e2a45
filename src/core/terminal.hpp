#pragma once
// Terminal facts and the password prompt's read.

#include "base/error.hpp"

#include <string>

namespace quenda {

[[nodiscard]] bool IsTerminal(int fd);

// Reads one line from fd with the terminal's echo off, restoring the terminal's settings
// afterwards on every path (interrupts included). The line ends at a line feed, which is not
// part of it; carriage returns are dropped; end of input ends the line when at least one
// character came. Fails when fd is no terminal, or on end of input before any character.
[[nodiscard]] Result<std::string> ReadPasswordLine(int fd);

}  // namespace quenda

namespace quenda {

// The column count of the controlling terminal (asked through standard error, output, input,
// then /dev/tty); 0 when none can be read.
[[nodiscard]] int TerminalColumns();

}  // namespace quenda
