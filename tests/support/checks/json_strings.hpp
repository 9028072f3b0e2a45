#pragma once
// Every string value of a JSON document, for tests that look for a text wherever it stands.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace quenda::testing {

// Calls visit with each string value, depth first; member names are not values.
inline void ForEachJsonString(const nlohmann::json& node, const std::function<void(const std::string&)>& visit) {
    if (node.is_string()) visit(node.get<std::string>());
    if (node.is_structured()) {
        for (const auto& child : node) ForEachJsonString(child, visit);
    }
}

}  // namespace quenda::testing
