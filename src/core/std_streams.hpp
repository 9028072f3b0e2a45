#pragma once
// Writing straight to a descriptor, so that help, log lines and the outputs of the
// subcommands reach standard output in the order they were made, with no stdio buffer between.

#include <string_view>

namespace quenda {

// Writes all of text to fd, retrying short writes; returns 0 or the errno of the failure.
// A write that cannot go on (a full pipe) gives up once quenda is interrupted: EINTR, and the
// rest of the text is lost. Text that finds room is still written after an interrupt.
[[nodiscard]] int WriteAll(int fd, std::string_view text);

void WriteStdout(std::string_view text);
void WriteStderr(std::string_view text);

// Standard output is where a subcommand's result goes (a PFX line, a checklist): when it cannot
// be written, this line goes to standard error, "Failed to write to standard output, <errno
// text>", and the run ends with exit status 1, however the rest of it went.
void ReportStdoutWriteFailure(int error);

// The errno a write to fd would fail with, where that can be told without writing anything: a
// descriptor that is closed or open only for reading (EBADF, as standard output is once quenda
// was started with it closed), a pipe or socket whose reader is gone (EPIPE), a terminal hung up
// (EIO). 0 otherwise: a full disk or /dev/full is found out only by writing.
[[nodiscard]] int KnownWriteFailure(int fd);

}  // namespace quenda
