#pragma once
// Ending the process. A fatal line ends it without waiting for other threads (the
// deployment watcher, the configuration watcher), so static destructors do not run.

namespace quenda {

// Ends the children other threads' runs still wait for (EndRunningChildren), flushes the C and
// C++ standard streams, then ends the process with the status at once.
[[noreturn]] void ExitProcess(int status);

}  // namespace quenda
