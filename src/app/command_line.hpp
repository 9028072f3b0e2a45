#pragma once
// The command tree's shape and the parser that turns argv into one parsed invocation.
// Parsing ends in a value; handlers never see argv.

#include "app/handler_result.hpp"

#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <string>
#include <vector>

namespace quenda {

struct FlagSpec {
    std::string name;        // long name, without dashes
    char shorthand = 0;      // 0 when none
    bool isBool = false;     // booleans take a value only when joined with '='
    std::string help;
    std::string configKey;   // the store key the flag is bound to; empty when none
};

using Handler = std::function<HandlerResult(const std::vector<std::string>& args)>;

struct CommandSpec {
    std::string word;
    std::string shortDescription;
    std::string longDescription;
    std::string usageWords;        // shown in the usage line before [flags], e.g. "[command]"
    Handler handler;               // empty for the root
    std::vector<FlagSpec> flags;   // its own flags, -h/--help not included
    bool readsConfiguration = true;  // initConfig runs before its handler
};

// The root with its subcommands (the built-in help among them) and the root's persistent flags.
struct CommandTree {
    CommandSpec root;
    std::vector<FlagSpec> persistentFlags;  // defined on the root, inherited by every subcommand
    std::vector<CommandSpec> subcommands;

    [[nodiscard]] const CommandSpec* Find(const std::string& word) const;
    // The flags a command accepts: its own, then -h/--help, then (for subcommands) the inherited.
    [[nodiscard]] std::vector<FlagSpec> LocalFlags(const CommandSpec& command) const;
    [[nodiscard]] std::vector<FlagSpec> InheritedFlags(const CommandSpec& command) const;
};

struct ParsedCommandLine {
    const CommandSpec* command = nullptr;
    std::map<std::string, std::string> flags;  // flags the user gave: long name -> value ("true"/"false" for booleans)
    std::vector<std::string> positional;
    bool helpRequested = false;
};

struct CommandLineError {
    enum class Kind { UnknownCommand, BadFlag };
    Kind kind;
    const CommandSpec* command;  // the command whose usage goes with a flag error
    std::string message;
};

// Splits args (without the program name) into the command, its flags and positional words.
[[nodiscard]] std::variant<ParsedCommandLine, CommandLineError> ParseCommandLine(const CommandTree& tree,
                                                                              const std::vector<std::string>& args);

// Subcommand words close to typed: within two edits, or starting with it (case ignored).
[[nodiscard]] std::vector<std::string> SuggestCommands(const CommandTree& tree, const std::string& typed);

}  // namespace quenda
