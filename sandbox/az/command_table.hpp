#pragma once
// The commands the stateful az knows: for each, its words, the row of quenda's az contract it
// stands for (the name QUENDA_SANDBOX_FAIL uses), its flags, and how it treats the tenant. A
// command that is not here is "misspelled or not recognized", as az says of it.

#include "az/call.hpp"
#include "az/flag_parser.hpp"

#include <string>
#include <vector>

namespace quenda::sandbox {

using Handler = int (*)(Call&);

// Written with designated initializers: a member left out keeps its default here (g++ warns
// about left-out members without one).
struct Command {
    std::vector<std::string> words{};
    std::string row{};
    std::vector<FlagSpec> flags{};
    std::vector<std::string> required{};
    Handler handler = nullptr;
    bool needsAccount = true;    // refused before `az login`, as az refuses it
    bool changesTenant = false;  // the tenant is written back after it succeeds
    // Flags that one dialect's releases do not know: refused in the other strict mode.
    std::vector<std::string> classicOnly{};
    std::vector<std::string> graphOnly{};
    bool deprecatedGroup = false;  // the `group deployment` commands, deprecated in every 2.x release
    bool takesWords = false;       // loose words are the command's arguments, not unrecognized ones
};

// The command whose words begin args, the longest where several do; null when none does.
[[nodiscard]] const Command* FindCommand(const std::vector<std::string>& args);

// The row a call stands for, where one command serves several rows (`ad sp list` looks up
// three things, `rest` reads and writes).
[[nodiscard]] std::string RowOf(const Command& command, const ParsedFlags& flags);

// Every row name, in the contract's order, for `az sandbox rows`.
[[nodiscard]] const std::vector<std::string>& RowNames();

}  // namespace quenda::sandbox
