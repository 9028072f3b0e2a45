#pragma once
// One started child until it is reaped, and how long an ending child is given.

#include <sys/types.h>

#include <chrono>

namespace quenda {

// How long an interrupted child gets to end on the forwarded signal before its group is killed.
inline constexpr auto InterruptGrace = std::chrono::seconds(3);
// After SIGKILL, output pipes still held open by an escaped descendant are given up after this.
inline constexpr auto AbandonPipesAfterKill = std::chrono::seconds(1);

// A started child that has not been reaped yet. The destructor kills its process group and
// reaps it, so no path out of a run (an allocation failure included) leaves a child behind.
class RunningChild {
public:
    explicit RunningChild(pid_t pid) : pid_(pid) {}
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] bool reaped() const { return reaped_; }
    [[nodiscard]] int status() const { return status_; }

    // Collects the exit status if the child has ended; blocks only when block is true.
    void tryReap(bool block);

    // Sends sig to the child's whole group; the group outlives the child while descendants remain.
    void signalGroup(int sig) const;

private:
    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace quenda
