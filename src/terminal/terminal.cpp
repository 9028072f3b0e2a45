#include "terminal/terminal.hpp"

#include "base/unique_fd.hpp"
#include "core/interrupt.hpp"
#include "base/errno_text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fmt/format.h>

namespace quenda {
namespace {

// Puts the terminal's settings back as they were, on every way out of the read.
class TerminalSettingsGuard {
public:
    TerminalSettingsGuard(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
    ~TerminalSettingsGuard() {
        while (::tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {
        }
    }
    TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
    TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;

private:
    int fd_;
    termios saved_;
};

// The terminal settings a stop at the prompt puts back and a resumption takes away again. Set
// while the SIGTSTP handler is installed; read only by that handler.
std::atomic<int> promptFd{-1};
termios promptSaved{};
termios promptQuiet{};

// ctrl-z at the prompt: give the terminal its echo back, stop as the default action would, and
// switch echo off again once continued. Only async-signal-safe calls.
extern "C" void onStopAtPrompt(int) {
    int savedErrno = errno;
    int fd = promptFd.load();
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &promptSaved);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, nullptr);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::raise(SIGTSTP);
    // Blocked while the handler runs: unblocking delivers it, and the process stops right here.
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
    struct sigaction again {};
    again.sa_handler = onStopAtPrompt;
    sigemptyset(&again.sa_mask);
    ::sigaction(SIGTSTP, &again, nullptr);
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &promptQuiet);
    errno = savedErrno;
}

// Installs onStopAtPrompt for the prompt's lifetime and puts the old disposition back after.
class StopAtPromptGuard {
public:
    StopAtPromptGuard(int fd, const termios& saved, const termios& quiet) {
        promptSaved = saved;
        promptQuiet = quiet;
        promptFd.store(fd);
        struct sigaction action {};
        action.sa_handler = onStopAtPrompt;
        sigemptyset(&action.sa_mask);
        installed_ = ::sigaction(SIGTSTP, &action, &old_) == 0;
    }
    ~StopAtPromptGuard() {
        if (installed_) ::sigaction(SIGTSTP, &old_, nullptr);
        promptFd.store(-1);
    }
    StopAtPromptGuard(const StopAtPromptGuard&) = delete;
    StopAtPromptGuard& operator=(const StopAtPromptGuard&) = delete;

private:
    struct sigaction old_ {};
    bool installed_ = false;
};

[[nodiscard]] std::string notATerminalText(int fd) {
    if (fd == STDIN_FILENO) return "standard input is not a terminal";
    return fmt::format("file descriptor {} is not a terminal", fd);
}

// Waits until fd has input or quenda is interrupted; false means interrupted.
[[nodiscard]] bool waitForInput(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {InterruptFd(), POLLIN, 0}};
    while (true) {
        if (InterruptRequested()) return false;
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) return true;  // let read report what is wrong
        if (ready > 0 && fds[0].revents != 0) return !InterruptRequested();
    }
}

}  // namespace

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

Result<std::string> ReadPasswordLine(int fd, const std::function<void()>& prompt) {
    termios saved{};
    if (::isatty(fd) != 1 || ::tcgetattr(fd, &saved) != 0) {
        if (prompt) prompt();
        return Fail(notATerminalText(fd));
    }

    // Echo off; canonical mode, signals and CR-to-LF on, so the kernel does the line editing,
    // ctrl-c still interrupts, and Enter ends the line even on a terminal left in raw mode.
    // TCSANOW rather than TCSAFLUSH: a password typed ahead of the prompt is kept, not lost.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    quiet.c_lflag |= ICANON | ISIG;
    quiet.c_iflag |= ICRNL;
    if (::tcsetattr(fd, TCSANOW, &quiet) != 0) {
        return Fail(fmt::format("cannot switch the terminal's echo off: {}", ErrnoText(errno)));
    }
    TerminalSettingsGuard restore(fd, saved);
    // A stop put the settings back; the guard restores the old disposition before the settings.
    StopAtPromptGuard stopRestores(fd, saved, quiet);
    if (prompt) prompt();

    std::string line;
    while (true) {
        // The interrupt may land on another thread, so a blocking read alone would not see it.
        if (!waitForInput(fd)) return Fail("interrupted");
        // One byte at a time: whatever follows the line feed stays queued for the next reader.
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            // A hung-up terminal reports EIO: the same as end of input for the password.
            if (errno != EIO) return Fail(fmt::format("cannot read the password: {}", ErrnoText(errno)));
            n = 0;
        }
        if (n == 0) {
            if (!line.empty()) return line;
            return Fail("end of input before a password was read");
        }
        if (c == '\n') return line;
        if (c == '\r') continue;
        line.push_back(c);
    }
}

}  // namespace quenda

namespace quenda {

int TerminalColumnsOf(int fd) {
    winsize size{};
    return fd >= 0 && ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_col) : 0;
}

int TerminalColumns() {
    for (int fd : {STDERR_FILENO, STDOUT_FILENO, STDIN_FILENO}) {
        if (int columns = TerminalColumnsOf(fd); columns > 0) return columns;
    }
    UniqueFd tty(::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return TerminalColumnsOf(tty.get());
}

}  // namespace quenda
