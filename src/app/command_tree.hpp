#pragma once
// The command tree of quenda and its entry point.

#include "app/command_line.hpp"

namespace quenda {

// The root, its four subcommands and the built-in help, with their flags and handlers.
[[nodiscard]] const CommandTree& QuendaCommandTree();

// Runs the command tree over the process arguments and returns the exit status. Help and
// command-line errors end here; otherwise initConfig runs, then the one handler.
[[nodiscard]] int Execute(int argc, char** argv);

}  // namespace quenda
