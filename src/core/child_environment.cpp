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

std::vector<char*> ChildEnvironment() {
    std::lock_guard lock(withheldMutex);
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view variable(*entry);
        std::string_view name = variable.substr(0, variable.find('='));
        if (std::ranges::find(withheldNames, name) == withheldNames.end()) env.push_back(*entry);
    }
    env.push_back(nullptr);
    return env;
}

}  // namespace quenda
