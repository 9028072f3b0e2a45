#pragma once
// Whether a stream gets colour codes: the one rule for the log lines and the progress display.

namespace quenda {

// True when fd is a terminal, TERM is not "dumb" and NO_COLOR is unset or empty (the convention
// of no-color.org: set to any text, it turns colour off). Read at each call, so a test or a
// child's environment decides for itself.
[[nodiscard]] bool ColourWanted(int fd);

}  // namespace quenda
