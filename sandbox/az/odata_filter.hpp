#pragma once
// The OData $filter clauses the `ad ... list --filter` rows send: `displayName eq 'NAME'` and
// `appId eq 'GUID'`, the value an OData string literal (in single quotes, a quote inside
// doubled: 'O''Brien'). Microsoft Graph takes far more; the sandbox refuses the rest as Graph
// refuses a clause it cannot read, which az 2.44 passes on as "Invalid filter clause"
// (Azure/azure-cli issue 25164).

#include <optional>
#include <string>
#include <string_view>

namespace quenda::sandbox {

// One equality: the member as the tenant keeps it (displayName or appId) and the wanted value.
struct FilterClause {
    std::string member;
    std::string value;
};

// The clause a filter text reads as; nullopt for any other text.
[[nodiscard]] std::optional<FilterClause> ParseFilter(std::string_view text);

}  // namespace quenda::sandbox
