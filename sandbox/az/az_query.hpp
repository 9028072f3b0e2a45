#pragma once
// The little of az's output handling that quenda relies on: the JMESPath forms it queries
// (`[].name`, `[0].id`, `[0].servicePrincipalNames[0]`, `[].servicePrincipalNames[0]`,
// `displayName`, `a.b.c`, and the or-expression `a || b` over them) and the output formats az
// offers (json, jsonc, yaml, yamlc, table, tsv, none).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quenda::sandbox {

// The value the query selects, null when nothing matches; nullopt when the query uses a form
// outside the ones above. A projection (`[]`) drops the elements that select nothing, and
// `a || b` is a unless a is null, false or an empty string, list or object, as JMESPath says.
[[nodiscard]] std::optional<nlohmann::json> EvalQuery(const nlohmann::json& value, std::string_view query);

// The text az prints for a value in an output format (json when empty); nullopt for an
// unknown format. tsv prints a list one element a line and null as nothing; table and yaml
// print as knack's formatters do (a header, a dashes line and a line per element with its
// scalar members; a block-style YAML document), jsonc and yamlc as json and yaml without colour.
[[nodiscard]] std::optional<std::string> RenderOutput(const nlohmann::json& value, std::string_view format);

}  // namespace quenda::sandbox
