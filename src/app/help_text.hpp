#pragma once
// Help and usage texts of the command tree.

#include "app/command_line.hpp"

#include <string>

namespace quenda {

// The usage block: Usage, Available Commands, Flags, Global Flags, and the root's closing advice.
[[nodiscard]] std::string UsageText(const CommandTree& tree, const CommandSpec& command);
// The description (long, else short) with trailing white space removed, a blank line, the usage block.
[[nodiscard]] std::string HelpText(const CommandTree& tree, const CommandSpec& command);

}  // namespace quenda
