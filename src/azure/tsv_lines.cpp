#include "azure/tsv_lines.hpp"

#include "base/text_trim.hpp"

namespace quenda {

std::vector<std::string> TsvLines(const std::string& output) {
    std::vector<std::string> values;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string value = TrimBlankSpace(output.substr(start, end - start));
        if (!value.empty()) values.push_back(std::move(value));
        start = end + 1;
    }
    return values;
}

}  // namespace quenda
