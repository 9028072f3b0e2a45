/*
 * Builds the help and usage text of one command as a string and prints nothing. HelpText puts the
 * description above the block from UsageText, which adds its sections in a fixed order and leaves
 * out those that do not apply. Local and inherited flags go through flagLines separately, so each
 * section aligns to its own width.
 */
#include "app/help_text.hpp"

#include <algorithm>

namespace quenda {

namespace {

std::string trimTrailing(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// One line per flag, sorted by long name, help texts aligned three blanks after the longest left part.
std::string flagLines(std::vector<FlagSpec> flags) {
    std::ranges::sort(flags, {}, &FlagSpec::name);
    std::vector<std::string> left;
    size_t width = 0;
    for (const auto& f : flags) {
        // Both forms put eight characters before the name, so long names line up with or without a
        // shorthand. "  -c, --config string" is 21 wide.
        std::string l = f.shorthand != 0 ? std::string("  -") + f.shorthand + ", --" + f.name : "      --" + f.name;
        if (!f.isBool) l += " string";
        width = std::max(width, l.size());
        left.push_back(std::move(l));
    }
    std::string out;
    for (size_t i = 0; i < flags.size(); ++i) {
        out += left[i] + std::string(width - left[i].size() + 3, ' ') + flags[i].help + "\n";
    }
    return out;
}

std::string commandPath(const CommandTree& tree, const CommandSpec& command) {
    // The root is recognised by address, so command must be the tree's own object; a copy of the
    // root would give its word twice.
    return &command == &tree.root ? tree.root.word : tree.root.word + " " + command.word;
}

}  // namespace

std::string UsageText(const CommandTree& tree, const CommandSpec& command) {
    const bool isRoot = &command == &tree.root;
    const std::string path = commandPath(tree, command);
    std::string out = "Usage:\n";
    if (command.handler) {
        out += "  " + path + (command.usageWords.empty() ? "" : " " + command.usageWords) + " [flags]\n";
    }
    if (isRoot) {
        out += "  " + path + " [command]\n";
        // Sorting pointers leaves the tree's own order untouched.
        std::vector<const CommandSpec*> commands;
        size_t width = 0;
        for (const auto& c : tree.subcommands) {
            commands.push_back(&c);
            width = std::max(width, c.word.size());
        }
        std::ranges::sort(commands, {}, &CommandSpec::word);
        out += "\nAvailable Commands:\n";
        for (const auto* c : commands) {
            // width is the longest word, so the subtraction cannot wrap and that word still gets
            // one blank.
            out += "  " + c->word + std::string(width - c->word.size() + 1, ' ') + c->shortDescription + "\n";
        }
    }
    out += "\nFlags:\n" + flagLines(tree.LocalFlags(command));
    if (auto inherited = tree.InheritedFlags(command); !inherited.empty()) {
        out += "\nGlobal Flags:\n" + flagLines(inherited);
    }
    if (isRoot) out += "\nUse \"" + path + " [command] --help\" for more information about a command.\n";
    return out;
}

std::string HelpText(const CommandTree& tree, const CommandSpec& command) {
    std::string description = command.longDescription.empty() ? command.shortDescription : command.longDescription;
    return trimTrailing(description) + "\n\n" + UsageText(tree, command);
}

}  // namespace quenda
