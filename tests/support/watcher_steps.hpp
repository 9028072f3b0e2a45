#pragma once
// Follows the configuration watcher threads through their test hook, so a test waits until a
// watcher has handled what the test wrote instead of sleeping for it.

#include "core/config_watcher.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace quenda::testing {

// Installs the hook for its lifetime. Only one may exist at a time.
class WatcherSteps {
public:
    WatcherSteps();
    ~WatcherSteps();
    WatcherSteps(const WatcherSteps&) = delete;
    WatcherSteps& operator=(const WatcherSteps&) = delete;

    // Waits until done() holds while no watcher is handling a batch, so what a batch does
    // (reload and change handler) is seen whole. done() runs on the calling thread; a watcher
    // cannot start a batch while it runs. False when that has not happened within ten seconds.
    [[nodiscard]] bool WaitUntil(const std::function<bool()>& done);
    // Waits until a watcher thread has ended; false after ten seconds.
    [[nodiscard]] bool WaitForEnd();
    // How many batches the watchers have handled, counted at a moment when none is handling
    // one: every later batch reads only events made after this call began.
    [[nodiscard]] int BatchesDoneWhenIdle();
    // Waits until more than `seen` batches have been handled; false after ten seconds.
    [[nodiscard]] bool WaitForBatchesAfter(int seen);

private:
    void onStep(ConfigWatcher::Step step);

    // Mutex that protects inBatch_, ended_ and batchesDone_; the hook takes it, so holding it keeps every
    // watcher from starting a batch.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::thread::id> inBatch_;
    int ended_ = 0;
    int batchesDone_ = 0;
};

}  // namespace quenda::testing
