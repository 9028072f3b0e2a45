#include "support/fakes/pause_recorder.hpp"

#include "core/pause.hpp"

#include <condition_variable>
#include <mutex>

namespace quenda::testing {

struct PauseRecorder::State {
    // Mutex that protects every member below.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::chrono::milliseconds> pauses;
    bool holding = false;
    std::size_t released = 0;  // held pauses allowed to return and not yet returned

    void pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        pauses.push_back(duration);
        changed.notify_all();
        if (!holding) return;
        changed.wait(lock, [this] { return !holding || released > 0; });
        if (holding) --released;
    }
};

PauseRecorder::PauseRecorder() : state_(std::make_shared<State>()) {
    SetPauseForTest([state = state_](std::chrono::milliseconds duration) { state->pause(duration); });
}

PauseRecorder::~PauseRecorder() {
    SetPauseForTest({});
    {
        std::lock_guard lock(state_->mutex);
        state_->holding = false;
    }
    state_->changed.notify_all();
}

std::vector<std::chrono::milliseconds> PauseRecorder::Pauses() const {
    std::lock_guard lock(state_->mutex);
    return state_->pauses;
}

void PauseRecorder::Clear() {
    std::lock_guard lock(state_->mutex);
    state_->pauses.clear();
}

bool PauseRecorder::WaitForPauses(std::size_t count) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return state_->pauses.size() >= count; });
}

void PauseRecorder::HoldPauses() {
    std::lock_guard lock(state_->mutex);
    state_->holding = true;
}

void PauseRecorder::Release(std::size_t count) {
    {
        std::lock_guard lock(state_->mutex);
        state_->released += count;
    }
    state_->changed.notify_all();
}

}  // namespace quenda::testing
