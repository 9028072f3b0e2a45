#include "core/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace quenda {
namespace {

// Written by the signal handler and read by every thread. A lock-free atomic is safe in a
// handler and, unlike a volatile sig_atomic_t, also free of data races between threads.
std::atomic<sig_atomic_t> receivedSignal{0};
std::atomic<int> pipeReadFd{-1};
std::atomic<int> pipeWriteFd{-1};
static_assert(std::atomic<sig_atomic_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::once_flag pipeOnce;

// The self-pipe is made on first use, so waiting on InterruptFd() works whether or not main
// installed the handlers (tests raise interrupts by hand). It is never closed: the handler may
// write to it at any moment until the process ends.
void ensurePipe() {
    std::call_once(pipeOnce, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        pipeReadFd.store(fds[0]);
        pipeWriteFd.store(fds[1]);
    });
}

// The pipe stays readable from the first interrupt until a test resets it, so every waiter
// (a running child, a pause, a prompt, on any thread) sees the interrupt, not only the first.
void notePipe() {
    int fd = pipeWriteFd.load();
    if (fd < 0) return;
    char byte = 1;
    // A full pipe (EAGAIN) already signals readiness; nothing else can usefully be done here.
    [[maybe_unused]] auto n = ::write(fd, &byte, 1);
}

extern "C" void onInterruptSignal(int signal) {
    int savedErrno = errno;
    receivedSignal.store(signal);
    notePipe();
    errno = savedErrno;
}

}  // namespace

void IgnoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, nullptr);
    });
}

void InstallInterruptHandlers() {
    ensurePipe();
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call on the main thread returns EINTR and gets to look at the flag.
    action.sa_flags = 0;
    for (int signal : InterruptSignals) ::sigaction(signal, &action, nullptr);
}

bool InterruptRequested() { return receivedSignal.load() != 0; }

int InterruptSignal() { return receivedSignal.load(); }

int InterruptFd() {
    ensurePipe();
    return pipeReadFd.load();
}

void RaiseInterruptForTest(int signal) {
    ensurePipe();
    receivedSignal.store(signal);
    notePipe();
}

void resetInterruptForTest() {
    ensurePipe();
    receivedSignal.store(0);
    int fd = pipeReadFd.load();
    if (fd < 0) return;
    char buffer[256];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace quenda
