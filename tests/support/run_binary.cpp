#include "support/run_binary.hpp"

#include "core/process_runner.hpp"

namespace quenda::testing {

RunResult RunBinary(const RunRequest& request) {
    ProcessSpec spec;
    spec.program = "/usr/bin/env";
    if (request.clearEnvironment) spec.args.push_back("-i");
    for (const auto& [name, value] : request.env) {
        if (!value) {
            spec.args.push_back("-u");
            spec.args.push_back(name);
        }
    }
    for (const auto& [name, value] : request.env) {
        if (value) spec.args.push_back(name + "=" + *value);
    }
    // env takes its first word without "=" as the program.
    spec.args.push_back(request.program);
    spec.args.insert(spec.args.end(), request.args.begin(), request.args.end());
    spec.input = request.input;

    ProcessOutcome outcome = CurrentProcessRunner().Run(spec);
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
