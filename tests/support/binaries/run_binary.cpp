#include "support/binaries/run_binary.hpp"

#include "core/process_runner.hpp"

namespace quenda::testing {

RunResult RunBinary(const RunRequest& request) {
    ProcessLaunch launch;
    launch.program = "/usr/bin/env";
    if (request.clearEnvironment) launch.args.push_back("-i");
    for (const auto& [name, value] : request.env) {
        if (!value) {
            launch.args.push_back("-u");
            launch.args.push_back(name);
        }
    }
    for (const auto& [name, value] : request.env) {
        if (value) launch.args.push_back(name + "=" + *value);
    }
    // env takes its first word without "=" as the program.
    launch.args.push_back(request.program);
    launch.args.insert(launch.args.end(), request.args.begin(), request.args.end());
    launch.input = request.input;

    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    RunResult result;
    result.started = outcome.started;
    result.exitCode = outcome.exitCode;
    result.termSignal = outcome.termSignal;
    result.out = std::move(outcome.out);
    result.err = std::move(outcome.err);
    if (!outcome.started) result.err = outcome.startError;
    return result;
}

}  // namespace quenda::testing
