#pragma once
// A scripted stand-in for `openssl`, installed through the process-runner seam. It records
// every call with the state of the call's output file at that moment, and behaves like the
// real tool as far as the generator can tell: a step writes its output file and fails when
// the files it reads are empty.

#include "core/process_runner.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenda::testing {

class FakeOpenssl final : public ProcessRunner {
public:
    struct Call {
        ProcessLaunch launch;
        std::string outputPath;             // the file the step writes: its -out or redirected output
        bool outputExisted = false;         // ... already there when openssl was started
        unsigned outputMode = 0;            // ... with this mode
        std::uintmax_t outputSize = 0;      // ... and this size
    };

    FakeOpenssl() { SetProcessRunnerForTest(this); }
    ~FakeOpenssl() override { SetProcessRunnerForTest(nullptr); }
    FakeOpenssl(const FakeOpenssl&) = delete;
    FakeOpenssl& operator=(const FakeOpenssl&) = delete;

    // Subcommands (first argument: genrsa, req, pkcs12, base64) that end with exit status 1
    // without writing anything.
    std::set<std::string> failing;
    // When set, no call starts and every call fails with this text.
    std::optional<std::string> startError;
    // Runs at the start of every call, before the outcome is decided; may change it.
    std::function<void(const ProcessLaunch&, ProcessOutcome&)> onCall;
    // What the base64 step writes: several lines, a carriage return inside.
    std::string base64Text = "TUlJS0FB\nQkNERUZH\r\nSElK==\n";

    std::vector<Call> calls;

    ProcessOutcome Run(const ProcessLaunch& launch) override {
        Call call{launch, outputPathOf(launch)};
        struct stat st {};
        if (!call.outputPath.empty() && ::stat(call.outputPath.c_str(), &st) == 0) {
            call.outputExisted = true;
            call.outputMode = st.st_mode & 07777;
            call.outputSize = static_cast<std::uintmax_t>(st.st_size);
        }
        calls.push_back(call);

        ProcessOutcome outcome;
        if (startError) {
            outcome.startError = *startError;
            return outcome;
        }
        outcome.started = true;
        outcome.exitCode = 0;
        if (onCall) onCall(launch, outcome);
        if (outcome.exitCode != 0 || outcome.termSignal != 0) return outcome;

        std::string command = launch.args.empty() ? std::string() : launch.args.front();
        if (failing.contains(command)) {
            outcome.exitCode = 1;
            return outcome;
        }
        // Inputs that earlier (failed) steps left empty make the real tool fail too.
        std::vector<std::string> inputs;
        if (command == "req") inputs = {argAfter(launch, "-key")};
        if (command == "pkcs12") inputs = {argAfter(launch, "-in"), argAfter(launch, "-inkey")};
        for (const std::string& in : inputs) {
            if (fileSize(in) == 0) {
                outcome.exitCode = 1;
                return outcome;
            }
        }
        if (command == "genrsa") write(call.outputPath, "-----BEGIN PRIVATE KEY-----\nfake\n");
        if (command == "req") write(call.outputPath, "-----BEGIN CERTIFICATE-----\nfake\n");
        if (command == "pkcs12") write(call.outputPath, "PFX");
        // Like the real tool, base64 of an empty file is an empty file.
        if (command == "base64") write(call.outputPath, fileSize(argAfter(launch, "-in")) == 0 ? "" : base64Text);
        return outcome;
    }

    [[nodiscard]] static std::string argAfter(const ProcessLaunch& launch, const std::string& flag) {
        auto it = std::find(launch.args.begin(), launch.args.end(), flag);
        if (it == launch.args.end() || std::next(it) == launch.args.end()) return {};
        return *std::next(it);
    }

private:
    [[nodiscard]] static std::string outputPathOf(const ProcessLaunch& launch) {
        if (launch.out.kind == OutputTarget::Kind::File) return launch.out.path;
        return argAfter(launch, "-out");
    }
    [[nodiscard]] static std::uintmax_t fileSize(const std::string& path) {
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        return ec ? 0 : size;
    }
    static void write(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }
};

}  // namespace quenda::testing
