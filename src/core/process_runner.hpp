#pragma once
// The one way any child process is started: an argument vector, no shell.

#include "core/clock.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quenda {

// What is kept of a child's standard output at most: 64 MiB, as of an HTTP response body
// (http::MaxResponseBodyBytes), far above the lists and documents az and openssl print for a
// tenant. A child that writes without end (an az row was seen to write 600 MB in under half a
// second) ends its row as a failure at the cap instead of growing until the kernel ends quenda.
inline constexpr size_t MaxOutputBytes = size_t{64} << 20;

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
    // Once due, the child is ended as an interrupted one is (SIGTERM to its group, SIGKILL after
    // InterruptGrace) and reaped, and the outcome says it timed out; one already due starts
    // nothing. Shared, so that one deadline can bound several calls (a wait bounded as a whole).
    // Null: no bound.
    std::shared_ptr<const Alarm> deadline;
    // A captured standard output that grows past this ends the child the same way (see MaxOutputBytes).
    size_t maxOutputBytes = MaxOutputBytes;
};

struct ProcessOutcome {
    bool started = false;
    std::string startError;  // why the child could not be started (or its output file opened)
    int exitCode = -1;       // when it exited
    int termSignal = 0;      // when a signal ended it
    bool interrupted = false;  // quenda was interrupted while the child ran; the child was stopped and reaped
    std::string watchError;  // why the runner could not follow the child to its end; it was then killed
    bool timedOut = false;     // the launch's deadline came first; the child was ended and reaped
    // Standard output grew past the launch's maxOutputBytes: the child was ended and reaped, and
    // out holds the first maxOutputBytes.
    bool outputTooLarge = false;
    std::string out;         // captured standard output, byte for byte
    // Captured standard error: whole up to ErrorKeptBytes twice over; beyond that its first and
    // last ErrorKeptBytes with a line between saying how many bytes were left out.
    std::string err;

    // Output cut short (a watch error, the deadline, the output cap) is no success, however the
    // child ended.
    [[nodiscard]] bool Succeeded() const {
        return started && watchError.empty() && !timedOut && !outputTooLarge && termSignal == 0 && exitCode == 0;
    }
    // "exit status N", "signal: NAME", the start error, the watch error, "stopped at its deadline"
    // or "standard output larger than N bytes"; empty when it succeeded.
    [[nodiscard]] std::string FailureText() const;
};

// What is kept of each end of a long standard error. It becomes a message line, so a child that
// writes hundreds of megabytes of it must not cost as much memory; standard output is data and
// is kept whole up to MaxOutputBytes.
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
