#include "core/process_runner.hpp"

#include "core/clock.hpp"
#include "core/interrupt.hpp"
#include "core/secret_settings.hpp"
#include "base/ascii_case.hpp"
#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace quenda {
namespace {

// How long an interrupted child gets to end on the forwarded signal before its group is killed.
constexpr auto InterruptGrace = std::chrono::seconds(3);
// After SIGKILL, output pipes still held open by an escaped descendant are given up after this.
constexpr auto AbandonPipesAfterKill = std::chrono::seconds(1);
// Once the child has ended, output pipes still held open by a process it left behind (a
// background helper) are given up after this, keeping what was read.
constexpr auto AbandonPipesAfterExit = std::chrono::milliseconds(250);
// Without a pidfd the child's end is noticed by polling at this interval.
constexpr int ExitPollIntervalMs = 50;
// Standard output is read with at least this much room, and beyond LargeOutput the room is
// made LargeOutputRoom at once (see growOutput), with a pipe of LargePipe.
constexpr size_t MinOutputRoom = 64 * 1024;
constexpr size_t LargeOutput = 1 << 20;
constexpr size_t LargeOutputRoom = 256u << 20;
constexpr int LargePipe = 1 << 20;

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

// The children of every thread's runs that are not reaped yet, and the starts under way (see
// EndRunningChildren).
class LiveChildren {
public:
    // False once the process is ending: no child may start then.
    [[nodiscard]] bool BeginStart() {
        std::lock_guard lock(mutex_);
        if (closing_) return false;
        ++starting_;
        return true;
    }
    // The start is over: with a child (pid > 0) to wait for, or without.
    void EndStart(pid_t pid) {
        std::lock_guard lock(mutex_);
        --starting_;
        if (pid > 0) pids_.insert(pid);
        changed_.notify_all();
    }
    // From here on no child starts; waits (at most `wait`) for the starts under way, so that
    // every child there will be is known.
    void Close(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        closing_ = true;
        changed_.wait_for(lock, wait, [this] { return starting_ == 0; });
    }
    void ReopenForTest() {
        std::lock_guard lock(mutex_);
        closing_ = false;
    }
    void Remove(pid_t pid) {
        std::lock_guard lock(mutex_);
        pids_.erase(pid);
        changed_.notify_all();
    }
    // Sends sig to the group of each, under the lock, so that none is reaped and its number
    // given to another process in between.
    void SignalGroups(int sig) {
        std::lock_guard lock(mutex_);
        for (pid_t pid : pids_) ::kill(-pid, sig);
    }
    // False when some are left after the wait.
    bool WaitUntilNone(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, wait, [this] { return pids_.empty(); });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<pid_t> pids_;
    int starting_ = 0;
    bool closing_ = false;
};

LiveChildren& liveChildren() {
    static LiveChildren* live = new LiveChildren();  // never destroyed: runs may outlive exit handlers
    return *live;
}

// One run's start of a child, counted from before the interrupt check until the child is known
// (Started) or none came; EndRunningChildren waits for it.
class ChildStart {
public:
    ChildStart() : allowed_(liveChildren().BeginStart()) {}
    ~ChildStart() {
        if (allowed_ && !done_) liveChildren().EndStart(-1);
    }
    ChildStart(const ChildStart&) = delete;
    ChildStart& operator=(const ChildStart&) = delete;

    [[nodiscard]] bool allowed() const { return allowed_; }
    void Started(pid_t pid) {
        liveChildren().EndStart(pid);
        done_ = true;
    }

private:
    bool allowed_;
    bool done_ = false;
};

// A started child that has not been reaped yet. The destructor kills its process group and
// reaps it, so no path out of Run (an allocation failure included) leaves a child behind.
class RunningChild {
public:
    explicit RunningChild(pid_t pid) : pid_(pid) {}
    ~RunningChild() {
        if (reaped_) return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        liveChildren().Remove(pid_);
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] bool reaped() const { return reaped_; }
    [[nodiscard]] int status() const { return status_; }

    // Collects the exit status if the child has ended; blocks only when block is true.
    void tryReap(bool block) {
        if (reaped_) return;
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == pid_ || (got < 0 && errno == ECHILD)) {
            // ECHILD: someone else reaped it (a SIGCHLD set to SIG_IGN); nothing is left to wait for.
            reaped_ = true;
            status_ = got == pid_ ? status : 0;
            liveChildren().Remove(pid_);
        }
    }

    // Sends sig to the child's whole group; the group outlives the child while descendants remain.
    void signalGroup(int sig) const { ::kill(-pid_, sig); }

private:
    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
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

// This process's environment less the secret settings; the strings stay owned by environ.
[[nodiscard]] std::vector<char*> childEnvironment() {
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view variable(*entry);
        std::string_view name = variable.substr(0, variable.find('='));
        if (std::ranges::find(SecretSettingNames, name) == std::end(SecretSettingNames)) env.push_back(*entry);
    }
    env.push_back(nullptr);
    return env;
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

    std::vector<char*> env = childEnvironment();
    std::vector<char*> argv;
    argv.reserve(launch.args.size() + 2);
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const auto& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return ::posix_spawnp(&pid, launch.program.c_str(), actions, attr, argv.data(), env.data());
}

// A child's standard error as it is kept: the first ErrorKeptBytes, and once more than twice
// that has come, only the last ErrorKeptBytes besides, with a count of what fell between.
class KeptError {
public:
    void append(const char* data, size_t size) {
        size_t toHead = std::min(size, ErrorKeptBytes - head_.size());
        head_.append(data, toHead);
        tail_.append(data + toHead, size - toHead);
        if (tail_.size() > ErrorKeptBytes) {
            size_t cut = tail_.size() - ErrorKeptBytes;
            tail_.erase(0, cut);
            leftOut_ += cut;
        }
    }

    [[nodiscard]] std::string take() {
        if (leftOut_ == 0) return std::move(head_) + tail_;
        return std::move(head_) + fmt::format("\n[... {} bytes left out ...]\n", leftOut_) + tail_;
    }

private:
    std::string head_;
    std::string tail_;
    size_t leftOut_ = 0;
};

// Moves bytes between the parent's pipe ends and memory until the child has ended and its
// output is drained, forwarding an interrupt to the child's group on the way.
class ChildIo {
public:
    ChildIo(RunningChild& child, const std::string& input, StreamEnds& in, StreamEnds& out, StreamEnds& err,
            ProcessOutcome& outcome)
        : child_(child),
          input_(input),
          in_(in.parentEnd),
          out_(out.parentEnd),
          err_(err.parentEnd),
          outcome_(outcome),
          clock_(CurrentClock()) {
        // A pidfd lets one poll() wait for the child's end with its pipes; when the kernel has
        // none, the loop polls with a short timeout instead.
        pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
    }

    void run() {
        runLoop();
        outcome_.err = errKept_.take();
    }

private:
    void runLoop() {
        if (input_.empty()) in_.reset();
        while (true) {
            if (!child_.reaped() && !pidfd_.valid()) child_.tryReap(false);
            if (child_.reaped() && !out_.valid() && !err_.valid()) return;
            if (child_.reaped() && !abandonAlarm_) abandonAlarm_ = clock_.SetAlarm(AbandonPipesAfterExit);
            if (abandonPipesDue()) {
                drainReady(out_, outcome_.out);
                drainReady(err_, errKept_);
                out_.reset();
                err_.reset();
                in_.reset();
                child_.tryReap(true);
                return;
            }
            pollOnce();
        }
    }

    enum Slot { InSlot, OutSlot, ErrSlot, InterruptSlot, ChildSlot, AlarmSlot, SlotCount };

    // The grace period running now, if any: the kill's first, then the pipes'.
    [[nodiscard]] const Alarm* pendingAlarm() const { return killAlarm_ ? killAlarm_.get() : abandonAlarm_.get(); }

    void pollOnce() {
        pollfd fds[SlotCount];
        fds[InSlot] = {in_.valid() ? in_.get() : -1, POLLOUT, 0};
        fds[OutSlot] = {out_.valid() ? out_.get() : -1, POLLIN, 0};
        fds[ErrSlot] = {err_.valid() ? err_.get() : -1, POLLIN, 0};
        fds[InterruptSlot] = {outcome_.interrupted ? -1 : InterruptFd(), POLLIN, 0};
        fds[ChildSlot] = {!child_.reaped() && pidfd_.valid() ? pidfd_.get() : -1, POLLIN, 0};
        fds[AlarmSlot] = {pendingAlarm() ? pendingAlarm()->Fd() : -1, POLLIN, 0};

        int ready = ::poll(fds, SlotCount, timeoutMs());
        if (ready < 0) {
            if (errno == EINTR) return;
            // poll itself failing leaves nothing to wait on; stop the child rather than spin,
            // and keep the reason, which the kill's signal alone would hide.
            outcome_.watchError = fmt::format("cannot watch the child: {}", ErrnoText(errno));
            forceEnd();
            return;
        }
        if (fds[InterruptSlot].revents != 0 && InterruptRequested()) forwardInterrupt();
        if (fds[InSlot].revents != 0) feedInput();
        if (fds[OutSlot].revents != 0) drain(out_, outcome_.out);
        if (fds[ErrSlot].revents != 0) drain(err_, errKept_);
        if (fds[ChildSlot].revents != 0) child_.tryReap(true);
        if (killAlarm_ && killAlarm_->Due()) killGroup();
    }

    int timeoutMs() const {
        int timeout = -1;
        if (!child_.reaped() && !pidfd_.valid()) timeout = ExitPollIntervalMs;
        if (const Alarm* alarm = pendingAlarm()) {
            int left = alarm->PollTimeoutMs();
            if (left >= 0) timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        return timeout;
    }

    void forwardInterrupt() {
        outcome_.interrupted = true;
        int sig = InterruptSignal();
        child_.signalGroup(sig != 0 ? sig : SIGTERM);
        killAlarm_ = clock_.SetAlarm(InterruptGrace);
    }

    void killGroup() {
        child_.signalGroup(SIGKILL);
        killAlarm_.reset();
        abandonAlarm_ = clock_.SetAlarm(AbandonPipesAfterKill);
    }

    void forceEnd() {
        killGroup();
        abandonAlarm_ = clock_.SetAlarm(std::chrono::milliseconds(0));
    }

    bool abandonPipesDue() const { return abandonAlarm_ && abandonAlarm_->Due(); }

    void feedInput() {
        while (written_ < input_.size()) {
            size_t chunk = std::min<size_t>(input_.size() - written_, 64 * 1024);
            ssize_t n = ::write(in_.get(), input_.data() + written_, chunk);
            if (n > 0) {
                written_ += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // EPIPE: the child stopped reading; what it did not take is dropped.
            break;
        }
        in_.reset();
    }

    // Standard output is read straight into the string's spare room. True when bytes came.
    static bool drain(UniqueFd& fd, std::string& out) {
        if (out.capacity() - out.size() < MinOutputRoom) growOutput(out, fd);
        const size_t before = out.size();
        ssize_t n = 0;
        int readErrno = 0;
        out.resize_and_overwrite(out.capacity(), [&](char* data, size_t room) {
            n = ::read(fd.get(), data + before, room - before);
            readErrno = errno;
            return before + (n > 0 ? static_cast<size_t>(n) : 0);
        });
        if (n > 0) return true;
        if (n == 0 || (readErrno != EINTR && readErrno != EAGAIN)) fd.reset();
        return false;
    }

    // Doubles the room, and once the output is large, makes room for LargeOutputRoom at once:
    // pages never written cost nothing, and what was read is copied once rather than at every
    // doubling. Large room is backed by huge pages where the system allows, and the pipe is
    // widened, so the child writes more between two of the parent's reads.
    static void growOutput(std::string& out, const UniqueFd& fd) {
        size_t want = std::max<size_t>(out.capacity() * 2, MinOutputRoom);
        std::string bigger;
        if (out.size() >= LargeOutput && want < LargeOutputRoom) {
            try {
                bigger.reserve(LargeOutputRoom);
            } catch (const std::bad_alloc&) {
                // Too much to set aside at once here: grow by doubling.
            }
        }
        if (bigger.capacity() < want) bigger.reserve(want);
        if (bigger.capacity() >= LargeOutputRoom) {
            adviseHugePages(bigger.data(), bigger.capacity());
            (void)::fcntl(fd.get(), F_SETPIPE_SZ, LargePipe);
        }
        bigger.append(out);
        out.swap(bigger);
    }

    static void adviseHugePages(char* data, size_t size) {
        const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
        const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) / page * page;
        if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }

    // Standard error into its kept head and tail. True when bytes came.
    template <typename Sink>
    static bool drain(UniqueFd& fd, Sink& sink) {
        char buffer[64 * 1024];
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            sink.append(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
        return false;
    }

    // Takes what the pipe holds right now, without waiting for more.
    template <typename Sink>
    static void drainReady(UniqueFd& fd, Sink& sink) {
        while (fd.valid()) {
            pollfd ready{fd.get(), POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0 || ready.revents == 0) return;
            if (!drain(fd, sink)) return;
        }
    }

    RunningChild& child_;
    const std::string& input_;
    size_t written_ = 0;
    UniqueFd& in_;
    UniqueFd& out_;
    UniqueFd& err_;
    UniqueFd pidfd_;
    ProcessOutcome& outcome_;
    Clock& clock_;
    std::unique_ptr<Alarm> killAlarm_;
    std::unique_ptr<Alarm> abandonAlarm_;
    KeptError errKept_;
};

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

        ChildIo(child, launch.input, in, out, err, outcome).run();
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

void EndRunningChildren() {
    LiveChildren& live = liveChildren();
    live.Close(InterruptGrace);
    if (live.WaitUntilNone(std::chrono::milliseconds(0))) return;
    const int sig = InterruptSignal();
    live.SignalGroups(sig != 0 ? sig : SIGTERM);
    if (live.WaitUntilNone(InterruptGrace)) return;
    live.SignalGroups(SIGKILL);
    (void)live.WaitUntilNone(AbandonPipesAfterKill);
}

void AllowChildStartsAgainForTest() { liveChildren().ReopenForTest(); }

std::string ProcessOutcome::FailureText() const {
    if (!started) return startError;
    if (!watchError.empty()) return watchError;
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
