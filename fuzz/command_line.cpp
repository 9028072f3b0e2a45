// The command-line parser over quenda's own command tree. The input is the argument list,
// one argument per line.

#include "fuzz_target.hpp"

#include "app/command_line.hpp"
#include "app/command_tree.hpp"
#include "app/help_text.hpp"
#include "config/config_store.hpp"

#include <string>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    std::vector<std::string> args;
    std::string_view rest = fuzz::AsText(data, size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        args.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }

    const CommandTree& tree = QuendaCommandTree();
    auto parsed = ParseCommandLine(tree, args);
    if (auto* error = std::get_if<CommandLineError>(&parsed)) {
        fuzz::Require(!error->message.empty(), "a command-line error says what is wrong");
        if (error->kind == CommandLineError::Kind::UnknownCommand && !args.empty()) (void)SuggestCommands(tree, args.front());
        if (error->command) (void)UsageText(tree, *error->command);
        return 0;
    }
    auto& line = std::get<ParsedCommandLine>(parsed);
    fuzz::Require(line.command != nullptr, "a parsed command line names its command");
    if (line.helpRequested) (void)HelpText(tree, *line.command);
    ConfigStore store;
    BindGivenFlags(tree, line, store);
    return 0;
}
