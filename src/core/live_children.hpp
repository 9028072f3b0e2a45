#pragma once
// The children of every thread's runs that are not reaped yet, so that the process can end them
// before it ends itself.

#include <sys/types.h>

namespace quenda {

// One run's start of a child, counted from before the interrupt check until the child is known
// (Started) or none came; EndRunningChildren waits for it.
class ChildStart {
public:
    ChildStart();
    ~ChildStart();
    ChildStart(const ChildStart&) = delete;
    ChildStart& operator=(const ChildStart&) = delete;

    // False once the process is ending: no child may start then.
    [[nodiscard]] bool allowed() const { return allowed_; }
    void Started(pid_t pid);

private:
    bool allowed_;
    bool done_ = false;
};

// A reaped child leaves the registry.
void ForgetReapedChild(pid_t pid);

// Ends the children that runs on other threads still wait for, before the process ends: each
// gets the interrupt signal (SIGTERM when there was none) and a grace period, then its group is
// killed. The deployment watcher may be polling while the main thread finishes, and a child in
// its own process group would otherwise outlive quenda. Returns once they are reaped, or after
// the grace periods. From then on no child starts (Run fails with "quenda is ending").
void EndRunningChildren();
// Lets children start again after EndRunningChildren, for the next test.
void AllowChildStartsAgainForTest();

}  // namespace quenda
