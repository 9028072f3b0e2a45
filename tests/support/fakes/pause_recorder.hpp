#pragma once
// Stands in for Pause while it lives: records every duration instead of waiting, from any
// thread. A test may also hold pauses, so that a thread stops at its next pause until let go.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace quenda::testing {

class PauseRecorder {
public:
    PauseRecorder();
    // Puts the real pause back and lets every held pause go.
    ~PauseRecorder();
    PauseRecorder(const PauseRecorder&) = delete;
    PauseRecorder& operator=(const PauseRecorder&) = delete;

    // Every duration asked for so far, in the order the pauses began.
    [[nodiscard]] std::vector<std::chrono::milliseconds> Pauses() const;
    // Forgets the durations recorded so far.
    void Clear();
    // Waits until at least count pauses have begun; false when not within ten seconds.
    [[nodiscard]] bool WaitForPauses(std::size_t count) const;

    // From now on a pause returns only once released (the default: at once).
    void HoldPauses();
    // Lets count held pauses (present or future) return.
    void Release(std::size_t count = 1);

private:
    struct State;
    // Shared with the installed pause function, which a thread may still be running when the
    // recorder goes away.
    std::shared_ptr<State> state_;
};

}  // namespace quenda::testing
