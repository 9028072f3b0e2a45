#include "app/command_line.hpp"

#include "base/ascii_case.hpp"
#include "base/edit_distance.hpp"
#include "config/bool_text.hpp"

#include <algorithm>

namespace quenda {

namespace {

const FlagSpec HelpFlag{"help", 'h', true, "", ""};

// Every flag any command has, so the command word can be found before knowing the command:
// a text flag written as two words hides its value from the search.
bool takesSeparateValue(const CommandTree& tree, const std::string& name, char shorthand) {
    auto matches = [&](const FlagSpec& f) {
        return !f.isBool && (shorthand != 0 ? f.shorthand == shorthand : f.name == name);
    };
    if (std::ranges::any_of(tree.persistentFlags, matches)) return true;
    if (std::ranges::any_of(tree.root.flags, matches)) return true;
    return std::ranges::any_of(tree.subcommands,
                               [&](const CommandSpec& c) { return std::ranges::any_of(c.flags, matches); });
}

// Index of the first word that is not a flag or a flag's value; args.size() when none.
size_t findCommandWord(const CommandTree& tree, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") return args.size();
        if (word.starts_with("--")) {
            if (word.find('=') == std::string::npos && takesSeparateValue(tree, word.substr(2), 0)) ++i;
            continue;
        }
        if (word.size() > 1 && word[0] == '-') {
            // In a group like -gu the value of the last text shorthand is the next word.
            if (word.find('=') == std::string::npos && takesSeparateValue(tree, "", word.back())) ++i;
            continue;
        }
        return i;
    }
    return args.size();
}

std::string describe(const FlagSpec& flag) {
    return flag.shorthand != 0 ? std::string("-") + flag.shorthand + ", --" + flag.name : "--" + flag.name;
}

}  // namespace

const CommandSpec* CommandTree::Find(const std::string& word) const {
    for (const auto& c : subcommands) {
        if (c.word == word) return &c;
    }
    return nullptr;
}

std::vector<FlagSpec> CommandTree::LocalFlags(const CommandSpec& command) const {
    std::vector<FlagSpec> flags = command.flags;
    if (&command == &root) flags.insert(flags.end(), persistentFlags.begin(), persistentFlags.end());
    FlagSpec help = HelpFlag;
    help.help = "help for " + command.word;
    flags.push_back(help);
    return flags;
}

std::vector<FlagSpec> CommandTree::InheritedFlags(const CommandSpec& command) const {
    if (&command == &root) return {};
    return persistentFlags;
}

std::vector<std::string> SuggestCommands(const CommandTree& tree, const std::string& typed) {
    std::vector<std::string> out;
    const std::string t = AsciiLower(typed);
    for (const auto& c : tree.subcommands) {
        const std::string w = AsciiLower(c.word);
        if (EditDistance(t, w) <= 2 || (!t.empty() && w.starts_with(t))) out.push_back(c.word);
    }
    std::ranges::sort(out);
    return out;
}

std::variant<ParsedCommandLine, CommandLineError> ParseCommandLine(const CommandTree& tree,
                                                                 const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    parsed.command = &tree.root;
    std::vector<std::string> rest = args;
    if (size_t at = findCommandWord(tree, args); at < args.size()) {
        const CommandSpec* command = tree.Find(args[at]);
        if (command == nullptr) {
            std::string message = "unknown command \"" + args[at] + "\" for \"" + tree.root.word + "\"";
            if (auto similar = SuggestCommands(tree, args[at]); !similar.empty()) {
                message += "\n\nDid you mean this?\n";
                for (const auto& s : similar) message += "\t" + s + "\n";
            }
            return CommandLineError{CommandLineError::Kind::UnknownCommand, &tree.root, message};
        }
        parsed.command = command;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(at));
    }

    std::vector<FlagSpec> flags = tree.LocalFlags(*parsed.command);
    auto inherited = tree.InheritedFlags(*parsed.command);
    flags.insert(flags.end(), inherited.begin(), inherited.end());
    auto flagError = [&](std::string message) {
        return CommandLineError{CommandLineError::Kind::BadFlag, parsed.command, std::move(message)};
    };
    auto assign = [&](const FlagSpec& flag, const std::optional<std::string>& value) -> std::optional<std::string> {
        if (flag.isBool) {
            auto b = ParseBoolText(value.value_or("true"));
            if (!b) {
                return "invalid argument \"" + *value + "\" for \"" + describe(flag) +
                       "\" flag: a boolean flag takes true or false";
            }
            parsed.flags[flag.name] = *b ? "true" : "false";
        } else {
            parsed.flags[flag.name] = *value;
        }
        return std::nullopt;
    };

    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& word = rest[i];
        if (word == "--") {
            parsed.positional.insert(parsed.positional.end(), rest.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                     rest.end());
            break;
        }
        if (word.starts_with("--")) {
            const size_t eq = word.find('=');
            const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            auto flag = std::ranges::find(flags, name, &FlagSpec::name);
            if (flag == flags.end()) return flagError("unknown flag: --" + name);
            std::optional<std::string> value;
            if (eq != std::string::npos) {
                value = word.substr(eq + 1);
            } else if (!flag->isBool) {
                if (i + 1 >= rest.size()) return flagError("flag needs an argument: --" + name);
                value = rest[++i];
            }
            if (auto error = assign(*flag, value)) return flagError(*error);
            continue;
        }
        if (word.size() > 1 && word[0] == '-') {
            for (size_t k = 1; k < word.size(); ++k) {
                const char c = word[k];
                auto flag = std::ranges::find(flags, c, &FlagSpec::shorthand);
                if (flag == flags.end()) {
                    return flagError(std::string("unknown shorthand flag: '") + c + "' in " + word);
                }
                std::optional<std::string> value;
                if (k + 1 < word.size() && word[k + 1] == '=') {
                    value = word.substr(k + 2);
                } else if (!flag->isBool) {
                    if (k + 1 < word.size()) {
                        value = word.substr(k + 1);
                    } else if (i + 1 < rest.size()) {
                        value = rest[++i];
                    } else {
                        return flagError(std::string("flag needs an argument: '") + c + "' in " + word);
                    }
                }
                if (auto error = assign(*flag, value)) return flagError(*error);
                if (value) break;
            }
            continue;
        }
        parsed.positional.push_back(word);
    }

    parsed.helpRequested = parsed.flags.contains("help") && parsed.flags["help"] == "true";
    parsed.flags.erase("help");
    return parsed;
}

}  // namespace quenda
