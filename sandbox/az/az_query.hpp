#pragma once
// The little of az's output handling that quenda relies on: the JMESPath forms it queries
// (`[].name`, `[0].id`, `[0].servicePrincipalNames[0]`, `displayName`, `a.b.c`) and the
// json, tsv and none output formats.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quenda::sandbox {

// The value the query selects, null when nothing matches; nullopt when the query uses a form
// outside the ones above. A projection (`[]`) drops the elements that select nothing, as
// JMESPath does.
[[nodiscard]] std::optional<nlohmann::json> EvalQuery(const nlohmann::json& value, std::string_view query);

// The text az prints for a value in an output format (json when empty); nullopt for an
// unknown format. tsv prints a list one element a line and null as nothing.
[[nodiscard]] std::optional<std::string> RenderOutput(const nlohmann::json& value, std::string_view format);

}  // namespace quenda::sandbox
