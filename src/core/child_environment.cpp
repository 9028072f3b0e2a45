#include "core/child_environment.hpp"

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace quenda {

namespace {

// Guards the withheld names, which the program sets while the deployment watcher may be
// starting a child in a test's process.
std::mutex withheldMutex;
std::span<const std::string_view> withheldNames;

}  // namespace

void WithholdFromChildren(std::span<const std::string_view> names) {
    std::lock_guard lock(withheldMutex);
    withheldNames = names;
}

std::vector<char*> ChildEnvironment(std::span<const std::string> settings) {
    std::lock_guard lock(withheldMutex);
    auto nameOf = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
    auto isSet = [&](std::string_view name) {
        return std::ranges::any_of(settings, [&](const std::string& setting) { return nameOf(setting) == name; });
    };
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view name = nameOf(*entry);
        if (std::ranges::find(withheldNames, name) == withheldNames.end() && !isSet(name)) env.push_back(*entry);
    }
    for (const std::string& setting : settings) env.push_back(const_cast<char*>(setting.c_str()));
    env.push_back(nullptr);
    return env;
}

}  // namespace quenda
