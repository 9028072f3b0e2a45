#pragma once
// Every fixed pause of the workflows goes through Pause, so tests replace time.

#include <chrono>
#include <functional>

namespace quenda {

// Waits for the duration, or less when quenda is interrupted.
void Pause(std::chrono::milliseconds duration);

// Replaces the pause (for example with a recorder); an empty function restores the real one.
void SetPauseForTest(std::function<void(std::chrono::milliseconds)> pause);

}  // namespace quenda
