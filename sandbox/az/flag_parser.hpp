#pragma once
// az's reading of a command's flags, as far as quenda's rows need it: long names and short
// aliases, flags without a value, with one, or with several (`--reply-urls a b`), and az's
// global flags on every command. Words it does not know are collected, not fatal, so that the
// caller reports them all at once as az does ("unrecognized arguments: ...").

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace quenda::sandbox {

// A flag of one command: its long name, its short alias (or empty) and how many values it
// takes: 0, 1, or -1 for one or more (up to the next word that starts with "-").
struct FlagSpec {
    std::string name;
    std::string alias;
    int arity = 1;
};

// The flags of one call by long name, each with its values in order.
struct ParsedFlags {
    std::map<std::string, std::vector<std::string>> options;
    std::vector<std::string> unrecognized;
    // The loose words of a command that takes them (`az config set core.output=table`).
    std::vector<std::string> words;

    [[nodiscard]] bool Has(const std::string& name) const { return options.contains(name); }
    // The flag's first value, empty when it is absent or takes none.
    [[nodiscard]] std::string First(const std::string& name) const;
    [[nodiscard]] std::vector<std::string> All(const std::string& name) const;
};

// Reads args[from...] against the command's flags and az's global ones (--query, --output, ...).
[[nodiscard]] ParsedFlags ParseFlags(const std::vector<std::string>& args, std::size_t from,
                                     const std::vector<FlagSpec>& commandFlags);

}  // namespace quenda::sandbox
