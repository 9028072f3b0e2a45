#pragma once
// The values a `--output tsv` look-up prints, one a line.

#include <string>
#include <vector>

namespace quenda {

// Each line trimmed of blank space, empty lines left out: az ends its output with a line feed
// and prints nothing at all when nothing matched.
[[nodiscard]] std::vector<std::string> TsvLines(const std::string& output);

}  // namespace quenda
