// The scripted mode of the sandbox's `az`, which black-box tests put first on PATH.
//
// FAKE_AZ_SCENARIO names a JSON list of steps, one per expected call, in order:
//   {"args": [...], "stdout": "...", "stderr": "...", "exit": 0}
// "args" is optional; when given, the call must carry exactly that argument list.
//   "signal": "INT" (or TERM, HUP, QUIT) makes that call send the signal to its parent (quenda)
//   after writing its output, then wait to be ended by whatever quenda passes on, as a tool
//   still at work when the user interrupts.
// FAKE_AZ_LOG names a file to which every call appends one JSON line:
//   {"args": [...], "stdin": "...", "env": ["NAME=value", ...], "pid": N, "ppid": N}
// The number of lines already in the log says which step answers the call. A call beyond
// the scenario, or with other arguments than its step expects, fails loudly (exit 99 or 98
// and a line on standard error), so a test notices every unexpected row.

#include "az/scripted_az.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int MisconfiguredExit = 97;
constexpr int WrongArgumentsExit = 98;
constexpr int BeyondScenarioExit = 99;

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return text;
        }
    }
}

size_t countLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

std::string commandLine(const std::vector<std::string>& args) {
    std::string line = "az";
    for (const auto& a : args) line += " " + a;
    return line;
}

int fail(int code, const std::string& message) {
    std::cerr << "fake az: " << message << "\n";
    return code;
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

namespace quenda::sandbox {

int RunScriptedAz(int argc, char** argv) {
    const char* scenarioPath = std::getenv("FAKE_AZ_SCENARIO");
    const char* logPath = std::getenv("FAKE_AZ_LOG");
    if (scenarioPath == nullptr || logPath == nullptr) {
        return fail(MisconfiguredExit, "FAKE_AZ_SCENARIO and FAKE_AZ_LOG must both be set");
    }

    nlohmann::json scenario;
    try {
        std::ifstream in(scenarioPath, std::ios::binary);
        scenario = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        return fail(MisconfiguredExit, std::string("cannot read the scenario: ") + e.what());
    }
    if (!scenario.is_array()) return fail(MisconfiguredExit, "the scenario is not a JSON list");

    std::vector<std::string> args(argv + 1, argv + argc);
    // A terminal on standard input means someone runs the fake by hand; do not wait for them.
    std::string input = ::isatty(STDIN_FILENO) ? std::string() : readAll(STDIN_FILENO);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);

    const size_t index = countLines(logPath);
    nlohmann::json record = {{"args", args}, {"stdin", input}, {"env", environment}, {"pid", ::getpid()}, {"ppid", ::getppid()}};
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    int log = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0 || !writeAll(log, line)) return fail(MisconfiguredExit, std::string("cannot write the log ") + logPath);
    ::close(log);

    if (index >= scenario.size()) {
        return fail(BeyondScenarioExit,
                    "unexpected call " + std::to_string(index + 1) + " beyond the scenario: " + commandLine(args));
    }
    const nlohmann::json& step = scenario[index];
    if (step.contains("args") && step["args"].get<std::vector<std::string>>() != args) {
        return fail(WrongArgumentsExit, "call " + std::to_string(index + 1) + " expected " +
                                            commandLine(step["args"].get<std::vector<std::string>>()) + " but got " +
                                            commandLine(args));
    }
    writeAll(STDOUT_FILENO, step.value("stdout", std::string()));
    writeAll(STDERR_FILENO, step.value("stderr", std::string()));
    if (step.contains("signal")) {
        const std::string name = step["signal"].get<std::string>();
        const int sig = name == "INT" ? SIGINT : name == "TERM" ? SIGTERM : name == "HUP" ? SIGHUP : SIGQUIT;
        // The test's own dispositions must not shield the fake from what quenda passes on.
        for (int each : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(each, SIG_DFL);
        ::kill(::getppid(), sig);
        while (true) ::pause();
    }
    return step.value("exit", 0);
}

}  // namespace quenda::sandbox
