#pragma once
// The management server's administrator roles as Azure AD groups: deploy-azure creates them,
// check looks them up.

#include <array>

namespace quenda {

// One Azure AD group per administrator role of the management server, created in this order.
inline constexpr std::array<const char*, 9> RoleGroups = {
    "Operator", "Editor", "Reports Manager", "Superuser", "Owner", "NSX Role", "Viewer", "Monitor", "Logs Viewer",
};

}  // namespace quenda
