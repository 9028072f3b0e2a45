#pragma once
// Writing straight to a descriptor, so that help, log lines and the outputs of the
// subcommands reach standard output in the order they were made, with no stdio buffer between.

#include <string_view>

namespace quenda {

// Writes all of text to fd, retrying short writes; returns 0 or the errno of the failure.
[[nodiscard]] int WriteAll(int fd, std::string_view text);

void WriteStdout(std::string_view text);
void WriteStderr(std::string_view text);

}  // namespace quenda
