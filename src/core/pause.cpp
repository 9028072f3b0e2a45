#include "core/pause.hpp"

#include "core/interrupt.hpp"

#include <poll.h>

#include <cerrno>
#include <mutex>
#include <utility>

namespace quenda {
namespace {

// Mutex that protects pauseOverride; it is not held while pausing, so a long pause on one
// thread never blocks another thread's pause or a test swapping the function.
std::mutex pauseMutex;
std::function<void(std::chrono::milliseconds)> pauseOverride;

// Sleeps on the interrupt descriptor rather than the clock alone, so ctrl-c ends a pause at once.
void realPause(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    pollfd interrupt{InterruptFd(), POLLIN, 0};
    while (!InterruptRequested()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        // poll's timeout is an int of milliseconds; longer pauses go round the loop.
        int timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1'000'000));
        int ready = ::poll(&interrupt, 1, timeout);
        if (ready < 0 && errno != EINTR) return;
    }
}

}  // namespace

void Pause(std::chrono::milliseconds duration) {
    std::function<void(std::chrono::milliseconds)> pause;
    {
        std::lock_guard lock(pauseMutex);
        pause = pauseOverride;
    }
    if (pause) {
        pause(duration);
    } else {
        realPause(duration);
    }
}

void SetPauseForTest(std::function<void(std::chrono::milliseconds)> pause) {
    std::lock_guard lock(pauseMutex);
    pauseOverride = std::move(pause);
}

}  // namespace quenda
