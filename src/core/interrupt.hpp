#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are turned into a flag and a readable descriptor, so that running
// children, pauses and prompts can stop, release what they hold, and let the caller exit.

namespace quenda {

// Installs the handlers; called once by main. A terminal's hang-up and ctrl-\ are treated like
// ctrl-c: the secret files and the children must go before quenda does.
void InstallInterruptHandlers();
// Ignores SIGPIPE for the whole process (later calls do nothing), so that a write to a closed
// pipe (a child's input, a closed standard output) fails with EPIPE instead of ending quenda
// before it cleans up. The process runner gives children the default disposition back.
void IgnoreSigpipe();
[[nodiscard]] bool InterruptRequested();
// The signal that was received, 0 when none.
[[nodiscard]] int InterruptSignal();
// A descriptor that becomes readable once an interrupt arrived and stays readable (for poll).
// Made on first use, installed handlers or not; -1 only when the system refused a pipe.
[[nodiscard]] int InterruptFd();

// Sets the state as the handler would, without a real signal.
void RaiseInterruptForTest(int signal);
// Clears the flag and empties the descriptor.
void resetInterruptForTest();

}  // namespace quenda
