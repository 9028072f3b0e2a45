#pragma once
// What the process puts in place before it does anything else.

namespace quenda {

// Called first thing by main, before anything opens a file:
// - Descriptors 0, 1 and 2 that were closed get /dev/null opened read-only, so that no pipe or
//   file of quenda's own takes a standard stream's number (a log line would land in the
//   interrupt pipe), while a write to a stream that was closed still fails and is reported.
// - The process is made non-dumpable: it holds passwords and private keys, so no core file is
//   written and no other process of the user may read its memory. Children get the default back
//   when they start their program.
// - Memory freed stays with the process for reuse (up to 64 MiB) instead of going back to the
//   system at once.
void PrepareProcess();

}  // namespace quenda
