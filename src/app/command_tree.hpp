#pragma once
// The command tree of quenda and its entry point.

#include "app/command_line.hpp"
#include "config/config_store.hpp"

namespace quenda {

// The root, its subcommands and the built-in help, with their flags and handlers.
[[nodiscard]] const CommandTree& QuendaCommandTree();

// Puts the value of every bound flag the user gave into the store's flag layer.
void BindGivenFlags(const CommandTree& tree, const ParsedCommandLine& parsed, ConfigStore& store);

// Runs the command tree over the process arguments and returns the exit status. Help and
// command-line errors end here; otherwise initConfig runs, then the one handler.
[[nodiscard]] int Execute(int argc, char** argv);

}  // namespace quenda
