#pragma once
// SIGINT and SIGTERM are turned into a flag and a readable descriptor, so that running
// children, pauses and prompts can stop, release what they hold, and let the caller exit.

namespace quenda {

// Installs the handlers; called once by main.
void InstallInterruptHandlers();
[[nodiscard]] bool InterruptRequested();
// The signal that was received, 0 when none.
[[nodiscard]] int InterruptSignal();
// A descriptor that becomes readable once an interrupt arrived (for poll); -1 before installation.
[[nodiscard]] int InterruptFd();

void RaiseInterruptForTest(int signal);
void resetInterruptForTest();

}  // namespace quenda
