#include "support/checks/log_lines.hpp"

#include "core/log_format.hpp"

#include <regex>
#include <sstream>

namespace quenda::testing {

std::vector<std::string> LinesWithoutTimes(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::regex_replace(line, std::regex("^time=\"[^\"]*\" "), ""));
    }
    return lines;
}

std::string ErrorLine(const std::string& message) { return "level=error msg=" + QuoteLogValue(message); }

}  // namespace quenda::testing
