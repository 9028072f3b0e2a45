#include "support/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace quenda::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds leftUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    master_.reset(master);
    slave_.reset(slave);
    slaveName_ = name;
    // Children of the test must not inherit the pair by accident.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
}

void PseudoTerminal::Type(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(master_.get(), text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
        text.remove_prefix(static_cast<size_t>(n));
    }
}

bool PseudoTerminal::readOnce(std::chrono::milliseconds timeout, std::string& got) {
    pollfd fd{master_.get(), POLLIN, 0};
    int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[4096];
    ssize_t n = ::read(master_.get(), buffer, sizeof buffer);
    if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
        transcript_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    slaveGone_ = true;  // EIO: every slave descriptor is closed
    return false;
}

std::string PseudoTerminal::ReadAvailable(std::chrono::milliseconds quiet, std::chrono::milliseconds total) {
    std::string got;
    const auto deadline = Clock::now() + total;
    auto quietUntil = Clock::now() + quiet;
    while (Clock::now() < deadline && Clock::now() < quietUntil) {
        size_t before = got.size();
        if (!readOnce(std::min(leftUntil(deadline), leftUntil(quietUntil)), got)) break;
        if (got.size() != before) quietUntil = Clock::now() + quiet;
    }
    return got;
}

bool PseudoTerminal::ReadUntil(std::string_view needle, std::chrono::milliseconds total) {
    const auto deadline = Clock::now() + total;
    std::string got;
    while (transcript_.find(needle) == std::string::npos) {
        if (Clock::now() >= deadline) return false;
        if (!readOnce(std::min(leftUntil(deadline), std::chrono::milliseconds(100)), got)) {
            return transcript_.find(needle) != std::string::npos;
        }
    }
    return true;
}

termios PseudoTerminal::SlaveSettings() const {
    termios settings{};
    if (slave_.valid()) {
        if (::tcgetattr(slave_.get(), &settings) != 0) throw std::runtime_error("tcgetattr on the slave failed");
        return settings;
    }
    UniqueFd slave(::open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave.valid() || ::tcgetattr(slave.get(), &settings) != 0)
        throw std::runtime_error("cannot read the settings of " + slaveName_);
    return settings;
}

bool PseudoTerminal::WaitForSettings(const std::function<bool(const termios&)>& wanted,
                                     std::chrono::milliseconds total) const {
    const auto deadline = Clock::now() + total;
    while (!wanted(SlaveSettings())) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool PseudoTerminal::WaitForEcho(bool on, std::chrono::milliseconds total) const {
    return WaitForSettings([on](const termios& t) { return ((t.c_lflag & ECHO) != 0) == on; }, total);
}

namespace {

// Kills (after the limit) and reaps the child on every way out of RunOnTerminal.
class TerminalChild {
public:
    explicit TerminalChild(pid_t pid) : pid_(pid) {}
    ~TerminalChild() {
        if (!reaped_) waitUntil(Clock::now());
    }
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    // Waits for the child until deadline, then kills it; returns true when it had to be killed.
    bool waitUntil(Clock::time_point deadline) {
        while (!reaped_) {
            pid_t got = ::waitpid(pid_, &status_, WNOHANG);
            if (got == pid_ || (got < 0 && errno != EINTR)) {
                reaped_ = true;
                return false;
            }
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (reaped_) return false;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return true;
    }
    [[nodiscard]] int status() const { return status_; }

private:
    pid_t pid_;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace

TerminalRun RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::function<void(PseudoTerminal&)>& interact, std::chrono::milliseconds limit,
                          TerminalOptions options) {
    if (argv.empty()) throw std::invalid_argument("RunOnTerminal needs a program");
    PseudoTerminal pty;
    if (options.columns > 0) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = options.columns;
        if (::ioctl(pty.Master(), TIOCSWINSZ, &size) != 0) throw std::runtime_error("cannot set the terminal's size");
    }
    // Everything the child needs is built before fork: after it, only async-signal-safe calls.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const int slave = pty.Slave();
    const int master = pty.Master();
    const auto deadline = Clock::now() + limit;

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A new session whose controlling terminal is the pty, as a login shell would give.
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(master);
        if (slave > STDERR_FILENO) ::close(slave);
        // The test process may ignore SIGPIPE or block signals; the program starts clean.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        if (options.asJob) {
            // The session leader stays behind, as a job-control shell would: the program's own
            // foreground group has a parent outside it, so it is no orphan and ctrl-z stops it.
            pid_t job = ::fork();
            if (job < 0) ::_exit(127);
            if (job == 0) {
                ::setpgid(0, 0);
                sigset_t ttou;
                sigemptyset(&ttou);
                sigaddset(&ttou, SIGTTOU);
                ::sigprocmask(SIG_BLOCK, &ttou, nullptr);
                ::tcsetpgrp(STDIN_FILENO, ::getpid());
                ::sigprocmask(SIG_SETMASK, &none, nullptr);
                ::execve(args[0], args.data(), envp.data());
                ::_exit(127);
            }
            ::setpgid(job, job);
            int status = 0;
            while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }

    TerminalChild child(pid);
    pty.CloseSlave();
    if (interact) interact(pty);
    // Collect the rest of the output until the program lets go of the terminal.
    while (!pty.SlaveGone() && Clock::now() < deadline) {
        pty.ReadAvailable(std::chrono::milliseconds(100), leftUntil(deadline));
    }
    TerminalRun run;
    run.timedOut = child.waitUntil(deadline);
    int status = child.status();
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.termSignal = WTERMSIG(status);
    run.output = pty.Transcript();
    return run;
}

}  // namespace quenda::testing
