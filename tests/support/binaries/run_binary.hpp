#pragma once
// Runs a program (usually the built quenda) to its end for a black-box test and hands back
// what it wrote and how it ended.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenda::testing {

struct RunRequest {
    std::string program;  // a path, or a name looked up on PATH
    std::vector<std::string> args;
    // Variables to set; nullopt removes one. Applied on top of this process's environment,
    // or on top of nothing when clearEnvironment is true.
    std::map<std::string, std::optional<std::string>> env;
    bool clearEnvironment = false;
    std::string input;  // the whole standard input (a pipe, or /dev/null when empty)
};

struct RunResult {
    bool started = false;
    int exitCode = -1;
    int termSignal = 0;
    std::string out;
    std::string err;
};

// Goes through the project's process runner. The environment is arranged by /usr/bin/env,
// since the runner hands children this process's own environment.
[[nodiscard]] RunResult RunBinary(const RunRequest& request);

}  // namespace quenda::testing
