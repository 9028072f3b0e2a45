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

}  // namespace quenda
