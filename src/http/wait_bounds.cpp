#include "http/wait_bounds.hpp"

#include <mutex>

namespace quenda::http {

namespace {

// Guards testBounds, which a test may set while another thread makes Options.
std::mutex boundsMutex;
std::optional<WaitBounds> testBounds;

}  // namespace

WaitBounds DefaultWaitBounds() {
    std::lock_guard lock(boundsMutex);
    return testBounds.value_or(WaitBounds{});
}

void SetWaitBoundsForTest(std::optional<WaitBounds> bounds) {
    std::lock_guard lock(boundsMutex);
    testBounds = bounds;
}

}  // namespace quenda::http
