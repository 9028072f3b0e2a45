#include "core/running_child.hpp"

#include "core/live_children.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace quenda {

RunningChild::~RunningChild() {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ForgetReapedChild(pid_);
}

void RunningChild::tryReap(bool block) {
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
        ForgetReapedChild(pid_);
    }
}

void RunningChild::signalGroup(int sig) const { ::kill(-pid_, sig); }

}  // namespace quenda
