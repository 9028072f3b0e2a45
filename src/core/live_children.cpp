#include "core/live_children.hpp"

#include "core/interrupt.hpp"
#include "core/running_child.hpp"

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace quenda {

namespace {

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

}  // namespace

ChildStart::ChildStart() : allowed_(liveChildren().BeginStart()) {}

ChildStart::~ChildStart() {
    if (allowed_ && !done_) liveChildren().EndStart(-1);
}

void ChildStart::Started(pid_t pid) {
    liveChildren().EndStart(pid);
    done_ = true;
}

void ForgetReapedChild(pid_t pid) { liveChildren().Remove(pid); }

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

}  // namespace quenda
