#include "az/flag_parser.hpp"

namespace quenda::sandbox {

namespace {

const std::vector<FlagSpec> GlobalFlags = {
    {"--query", "", 1}, {"--output", "-o", 1}, {"--only-show-errors", "", 0},
    {"--verbose", "", 0}, {"--debug", "", 0},  {"--subscription", "", 1},
};

}  // namespace

std::string ParsedFlags::First(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() || it->second.empty() ? std::string() : it->second.front();
}

std::vector<std::string> ParsedFlags::All(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::vector<std::string>{} : it->second;
}

ParsedFlags ParseFlags(const std::vector<std::string>& args, std::size_t from, const std::vector<FlagSpec>& commandFlags) {
    ParsedFlags parsed;
    auto find = [&](const std::string& word) -> const FlagSpec* {
        for (const auto* list : {&commandFlags, &GlobalFlags}) {
            for (const auto& flag : *list) {
                if (flag.name == word || (!flag.alias.empty() && flag.alias == word)) return &flag;
            }
        }
        return nullptr;
    };
    for (std::size_t i = from; i < args.size();) {
        const FlagSpec* flag = find(args[i]);
        if (flag == nullptr) {
            parsed.unrecognized.push_back(args[i++]);
            continue;
        }
        ++i;
        auto& values = parsed.options[flag->name];
        if (flag->arity == 0) continue;
        if (i >= args.size()) {
            parsed.unrecognized.push_back(flag->name + " (expected one argument)");
            continue;
        }
        values.push_back(args[i++]);
        if (flag->arity < 0) {
            while (i < args.size() && !args[i].starts_with("-")) values.push_back(args[i++]);
        }
    }
    return parsed;
}

}  // namespace quenda::sandbox
