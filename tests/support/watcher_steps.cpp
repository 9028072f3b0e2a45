#include "support/watcher_steps.hpp"

#include <chrono>

namespace quenda::testing {
namespace {

// Long enough for a loaded machine, short enough that a missed event fails instead of hanging.
constexpr auto Patience = std::chrono::seconds(10);

}  // namespace

WatcherSteps::WatcherSteps() {
    ConfigWatcher::SetStepHookForTest([this](ConfigWatcher::Step step) { onStep(step); });
}

WatcherSteps::~WatcherSteps() { ConfigWatcher::SetStepHookForTest({}); }

void WatcherSteps::onStep(ConfigWatcher::Step step) {
    {
        std::lock_guard lock(mutex_);
        if (step == ConfigWatcher::Step::BatchStart) {
            inBatch_.insert(std::this_thread::get_id());
        } else {
            inBatch_.erase(std::this_thread::get_id());
        }
        if (step == ConfigWatcher::Step::Ended) ++ended_;
        if (step == ConfigWatcher::Step::BatchDone) ++batchesDone_;
    }
    changed_.notify_all();
}

bool WatcherSteps::WaitUntil(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, Patience, [&] { return inBatch_.empty() && done(); });
}

int WatcherSteps::BatchesDoneWhenIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, Patience, [&] { return inBatch_.empty(); });
    return batchesDone_;
}

bool WatcherSteps::WaitForBatchesAfter(int seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, Patience, [&] { return inBatch_.empty() && batchesDone_ > seen; });
}

bool WatcherSteps::WaitForEnd() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, Patience, [&] { return ended_ > 0; });
}

}  // namespace quenda::testing
