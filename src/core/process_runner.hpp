#pragma once
// The one way any child process is started: an argument vector, no shell.

#include <cstddef>
#include <string>
#include <vector>

namespace quenda {

// Where one of the child's output streams goes.
struct OutputTarget {
    enum class Kind { Capture, Discard, File };
    Kind kind = Kind::Capture;
    std::string path;  // Kind::File: an existing file, truncated and written by the child

    [[nodiscard]] static OutputTarget Capture() { return {Kind::Capture, {}}; }
    [[nodiscard]] static OutputTarget Discard() { return {Kind::Discard, {}}; }
    [[nodiscard]] static OutputTarget IntoFile(std::string path) { return {Kind::File, std::move(path)}; }
};

struct ProcessLaunch {
    std::string program;            // looked up on PATH when it has no slash
    std::vector<std::string> args;  // after the program name
    std::string input;              // the child's whole standard input, then end of input
    OutputTarget out = OutputTarget::Capture();
    OutputTarget err = OutputTarget::Capture();
    // "NAME=value" entries the child gets in place of this process's variables of those names.
    std::vector<std::string> environment;
};

struct ProcessOutcome {
    bool started = false;
    std::string startError;  // why the child could not be started (or its output file opened)
    int exitCode = -1;       // when it exited
    int termSignal = 0;      // when a signal ended it
    bool interrupted = false;  // quenda was interrupted while the child ran; the child was stopped and reaped
    std::string watchError;  // why the runner could not follow the child to its end; it was then killed
    std::string out;         // captured standard output, byte for byte
    // Captured standard error: whole up to ErrorKeptBytes twice over; beyond that its first and
    // last ErrorKeptBytes with a line between saying how many bytes were left out.
    std::string err;

    // Output cut short by a watch error is no success, however the child ended.
    [[nodiscard]] bool Succeeded() const { return started && watchError.empty() && termSignal == 0 && exitCode == 0; }
    // "exit status N", "signal: NAME", the start error or the watch error; empty when it succeeded.
    [[nodiscard]] std::string FailureText() const;
};

// What is kept of each end of a long standard error. It becomes a message line, so a child that
// writes hundreds of megabytes of it must not cost as much memory; standard output is data and
// is always kept whole.
inline constexpr size_t ErrorKeptBytes = 64 * 1024;

// Runs one child to its end. Implementations never let a child outlive Run.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    [[nodiscard]] virtual ProcessOutcome Run(const ProcessLaunch& launch) = 0;
};

// The runner every driver uses: the real one unless a test installed a fake.
[[nodiscard]] ProcessRunner& CurrentProcessRunner();
// Installs a fake (not owned); nullptr restores the real runner.
void SetProcessRunnerForTest(ProcessRunner* runner);

}  // namespace quenda
