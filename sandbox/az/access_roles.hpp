#pragma once
// What the signed-in account may do, as `az rest` reads it: its directory roles from Microsoft
// Graph, and its effective permissions on a resource group from Azure Resource Manager. Both are
// steered (QUENDA_SANDBOX_DIRECTORY_ROLES, QUENDA_SANDBOX_AZURE_ROLE) and neither is enforced: the
// sandbox answers about roles, it does not refuse for want of them.

#include "az/call.hpp"

#include <string>

namespace quenda::sandbox {

// GET .../v1.0/me/transitiveMemberOf/microsoft.graph.directoryRole.
inline constexpr const char* DirectoryRolesPath = "/v1.0/me/transitiveMemberOf/microsoft.graph.directoryRole";
[[nodiscard]] int DirectoryRoles(Call& call, const std::string& url);

// GET /subscriptions/{id}/resourceGroups/{name}/providers/Microsoft.Authorization/permissions.
inline constexpr const char* PermissionsPath = "/providers/Microsoft.Authorization/permissions";
[[nodiscard]] int CallerPermissions(Call& call, const std::string& url);

}  // namespace quenda::sandbox
