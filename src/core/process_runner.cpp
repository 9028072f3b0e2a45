#include "core/process_runner.hpp"

#include "core/child_environment.hpp"
#include "core/child_io.hpp"
#include "core/interrupt.hpp"
#include "core/live_children.hpp"
#include "core/running_child.hpp"
#include "base/ascii_case.hpp"
#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <spawn.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace quenda {
namespace {

// Descriptors 0-2 must not be used for the child's ends: if quenda itself was started with a
// standard stream closed, a pipe may land there and dup2 onto itself would keep close-on-exec.
[[nodiscard]] bool moveAboveStdio(UniqueFd& fd) {
    if (fd.get() > STDERR_FILENO) return true;
    int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return false;
    fd.reset(moved);
    return true;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

[[nodiscard]] bool makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return moveAboveStdio(pipe.read) && moveAboveStdio(pipe.write);
}

[[nodiscard]] bool openAboveStdio(UniqueFd& fd, const char* path, int flags) {
    fd.reset(::open(path, flags | O_CLOEXEC | O_NOCTTY));
    return fd.valid() && moveAboveStdio(fd);
}

// Everything that must be released after a spawn, whatever happened.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsOk_ = ::posix_spawn_file_actions_init(&actions_) == 0;
        attrOk_ = ::posix_spawnattr_init(&attr_) == 0;
    }
    ~SpawnSetup() {
        if (actionsOk_) ::posix_spawn_file_actions_destroy(&actions_);
        if (attrOk_) ::posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    [[nodiscard]] bool ok() const { return actionsOk_ && attrOk_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attr() { return &attr_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attr_{};
    bool actionsOk_ = false;
    bool attrOk_ = false;
};

// Where a child stream goes, as seen from the parent after the spawn.
struct StreamEnds {
    UniqueFd childEnd;   // given to the child, closed in the parent after the spawn
    UniqueFd parentEnd;  // the parent's side of a pipe, when captured or fed
};

[[nodiscard]] std::string prepareOutput(const OutputTarget& target, StreamEnds& ends, const StreamEnds* sibling,
                                        const OutputTarget* siblingTarget) {
    switch (target.kind) {
        case OutputTarget::Kind::Capture: {
            Pipe pipe;
            if (!makePipe(pipe)) return fmt::format("cannot make a pipe: {}", ErrnoText(errno));
            ends.parentEnd = std::move(pipe.read);
            ends.childEnd = std::move(pipe.write);
            return {};
        }
        case OutputTarget::Kind::Discard:
            if (!openAboveStdio(ends.childEnd, "/dev/null", O_WRONLY))
                return fmt::format("cannot open \"/dev/null\": {}", ErrnoText(errno));
            return {};
        case OutputTarget::Kind::File:
            // Both streams into one file share one open file, so neither overwrites the other.
            if (sibling && siblingTarget && siblingTarget->kind == OutputTarget::Kind::File &&
                siblingTarget->path == target.path && sibling->childEnd.valid()) {
                ends.childEnd.reset(::fcntl(sibling->childEnd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
                if (!ends.childEnd.valid()) return fmt::format("cannot open \"{}\": {}", target.path, ErrnoText(errno));
                return {};
            }
            // No O_CREAT: the caller made the file with the permissions it wants, and they stay.
            if (!openAboveStdio(ends.childEnd, target.path.c_str(), O_WRONLY | O_TRUNC))
                return fmt::format("cannot open \"{}\": {}", target.path, ErrnoText(errno));
            return {};
    }
    return "unknown output target";
}

[[nodiscard]] std::string prepareInput(const std::string& input, StreamEnds& ends) {
    if (input.empty()) {
        if (!openAboveStdio(ends.childEnd, "/dev/null", O_RDONLY))
            return fmt::format("cannot open \"/dev/null\": {}", ErrnoText(errno));
        return {};
    }
    Pipe pipe;
    if (!makePipe(pipe)) return fmt::format("cannot make a pipe: {}", ErrnoText(errno));
    // Non-blocking, so feeding a child that does not read never stalls draining its output.
    int flags = ::fcntl(pipe.write.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.write.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        return fmt::format("cannot make a pipe: {}", ErrnoText(errno));
    ends.parentEnd = std::move(pipe.write);
    ends.childEnd = std::move(pipe.read);
    return {};
}

[[nodiscard]] int spawnChild(const ProcessLaunch& launch, StreamEnds& in, StreamEnds& out, StreamEnds& err, pid_t& pid) {
    SpawnSetup setup;
    if (!setup.ok()) return ENOMEM;
    auto* actions = setup.actions();
    auto* attr = setup.attr();
    int rc = ::posix_spawn_file_actions_adddup2(actions, in.childEnd.get(), STDIN_FILENO);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions, out.childEnd.get(), STDOUT_FILENO);
    if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions, err.childEnd.get(), STDERR_FILENO);
    // Descriptors another thread opened without close-on-exec must not leak into the child.
    if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
    if (rc != 0) return rc;

    // Put the child in its own process group, so ctrl-c on the terminal won't reach it directly:
    // quenda forwards the interrupt itself and then waits for the child to end.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    rc = ::posix_spawnattr_setflags(attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (rc == 0) rc = ::posix_spawnattr_setpgroup(attr, 0);
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(attr, &defaults);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(attr, &emptyMask);
    if (rc != 0) return rc;

    std::vector<char*> env = ChildEnvironment(launch.environment);
    std::vector<char*> argv;
    argv.reserve(launch.args.size() + 2);
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const auto& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return ::posix_spawnp(&pid, launch.program.c_str(), actions, attr, argv.data(), env.data());
}

// The real runner: posix_spawn with the parent's environment, streams through pipes or files.
class PosixProcessRunner final : public ProcessRunner {
public:
    ProcessOutcome Run(const ProcessLaunch& launch) override {
        // Feeding a child that stopped reading must end in EPIPE, not in quenda's death; the
        // child gets the default disposition back (see spawnChild).
        IgnoreSigpipe();
        ProcessOutcome outcome;
        ChildStart start;
        if (!start.allowed()) {
            outcome.interrupted = InterruptRequested();
            outcome.startError = "quenda is ending";
            return outcome;
        }
        if (InterruptRequested()) {
            outcome.interrupted = true;
            outcome.startError = "interrupted";
            return outcome;
        }
        if (launch.deadline && launch.deadline->Due()) {
            outcome.timedOut = true;
            outcome.startError = "its deadline had passed before it started";
            return outcome;
        }

        StreamEnds in, out, err;
        std::string problem = prepareInput(launch.input, in);
        if (problem.empty()) problem = prepareOutput(launch.out, out, nullptr, nullptr);
        if (problem.empty()) problem = prepareOutput(launch.err, err, &out, &launch.out);
        if (!problem.empty()) {
            outcome.startError = std::move(problem);
            return outcome;
        }

        pid_t pid = -1;
        int rc = spawnChild(launch, in, out, err, pid);
        if (rc != 0) {
            outcome.startError = fmt::format("cannot run \"{}\": {}", launch.program, ErrnoText(rc));
            return outcome;
        }
        outcome.started = true;
        RunningChild child(pid);
        start.Started(pid);
        // The child holds its own copies now; keeping ours would hide end of input and output.
        in.childEnd.reset();
        out.childEnd.reset();
        err.childEnd.reset();

        PumpChildIo(child, launch, in.parentEnd, out.parentEnd, err.parentEnd, outcome);
        child.tryReap(true);

        int status = child.status();
        if (WIFEXITED(status)) {
            outcome.exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            outcome.termSignal = WTERMSIG(status);
        }
        return outcome;
    }
};

std::atomic<ProcessRunner*> runnerOverride{nullptr};

}  // namespace

std::string ProcessOutcome::FailureText() const {
    if (!started) return startError;
    if (!watchError.empty()) return watchError;
    if (timedOut) return "stopped at its deadline";
    if (outputTooLarge) return fmt::format("standard output larger than {} bytes", out.size());
    if (termSignal != 0) {
        const char* name = ::sigdescr_np(termSignal);
        return "signal: " + AsciiLower(name ? name : fmt::format("signal {}", termSignal));
    }
    if (exitCode != 0) return fmt::format("exit status {}", exitCode);
    return {};
}

ProcessRunner& CurrentProcessRunner() {
    if (ProcessRunner* fake = runnerOverride.load()) return *fake;
    static PosixProcessRunner real;
    return real;
}

void SetProcessRunnerForTest(ProcessRunner* runner) { runnerOverride.store(runner); }

}  // namespace quenda
