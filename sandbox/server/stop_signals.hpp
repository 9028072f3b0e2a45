#pragma once
// How the sandbox's server programs end: on SIGINT, SIGTERM or SIGHUP, taken by sigwait in the
// main thread. The signals are blocked before any thread starts, so that every thread inherits
// the mask and none is killed by them; a client that hangs up never ends the program (SIGPIPE).

#include <signal.h>

namespace quenda::sandbox {

// Call before the first thread starts.
[[nodiscard]] inline sigset_t BlockStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return stops;
}

// Returns once one of them has come.
inline void WaitForStopSignal(const sigset_t& stops) {
    int signal = 0;
    sigwait(&stops, &signal);
}

}  // namespace quenda::sandbox
