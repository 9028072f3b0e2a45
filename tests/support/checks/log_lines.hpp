#pragma once
// Log lines of the main logger in a form tests can compare whole.

#include <string>
#include <vector>

namespace quenda::testing {

// The text's lines, each log line without its time="..." part; other lines as written.
[[nodiscard]] std::vector<std::string> LinesWithoutTimes(const std::string& text);
// A text-format error line without its time, as LinesWithoutTimes gives it.
[[nodiscard]] std::string ErrorLine(const std::string& message);

}  // namespace quenda::testing
