#pragma once
// Scenarios for the scripted mode of the sandbox's `az` (sandbox/az/scripted_az.cpp) and the
// record of its calls.

#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenda::testing {

// One expected call. With args set, a call carrying any other argument list fails (exit 98).
struct FakeAzStep {
    std::optional<std::vector<std::string>> args;
    std::string out;
    std::string err;
    int exitCode = 0;
};

// What the fake saw of one call.
struct FakeAzCall {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> environment;  // "NAME=value" entries
    int pid = 0;
    int parentPid = 0;  // quenda, when quenda ran it
};

// A scenario file and an empty call log in their own temporary directory.
class FakeAzScenario {
public:
    explicit FakeAzScenario(const std::vector<FakeAzStep>& steps);

    // Makes the call of step (counted from 0) send signal ("INT", "TERM", "HUP", "QUIT") to
    // its parent, quenda, after its output, and then wait until quenda stops it.
    void SignalParentAt(std::size_t step, const std::string& signal);

    [[nodiscard]] const std::filesystem::path& ScenarioPath() const { return scenario_; }
    [[nodiscard]] const std::filesystem::path& LogPath() const { return log_; }
    // The directory holding the fake, named az.
    [[nodiscard]] static std::string BinDir();
    // The variables a child needs to find this fake and scenario: PATH (the fake first, then
    // restOfPath), FAKE_AZ_SCENARIO and FAKE_AZ_LOG.
    [[nodiscard]] std::map<std::string, std::string> Environment(const std::string& restOfPath = "/usr/bin:/bin") const;

    // Every call so far, in order.
    [[nodiscard]] std::vector<FakeAzCall> Calls() const;
    [[nodiscard]] std::vector<std::vector<std::string>> CallArgs() const;

private:
    TempDir dir_;
    std::filesystem::path scenario_;
    std::filesystem::path log_;
};

// Points this process's PATH and scenario variables at a scenario, for in-process tests that
// use the real process runner.
class ScopedFakeAz {
public:
    explicit ScopedFakeAz(const FakeAzScenario& scenario);

private:
    ScopedEnv path_;
    ScopedEnv scenario_;
    ScopedEnv log_;
};

}  // namespace quenda::testing
