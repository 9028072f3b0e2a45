#include "azure/resource_groups.hpp"

#include "base/text_trim.hpp"

#include <cstddef>

namespace quenda {

bool ResourceGroupListed(std::string_view listOutput, std::string_view group) {
    for (size_t start = 0; start <= listOutput.size();) {
        size_t end = listOutput.find('\n', start);
        if (end == std::string_view::npos) end = listOutput.size();
        if (TrimUnicodeSpace(listOutput.substr(start, end - start)) == group) return true;
        start = end + 1;
    }
    return false;
}

bool NamesMissingResourceGroup(std::string_view azError) {
    return azError.find("ResourceGroupNotFound") != std::string_view::npos;
}

}  // namespace quenda
