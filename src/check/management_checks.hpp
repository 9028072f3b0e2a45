#pragma once
// The checks of the management server: that it answers and takes the key, that it has the LDAP
// authentication service deploy-vrx binds to, and whether deploy-vrx's entries exist already and
// whether a re-run could use them.

#include "checklist/check_result.hpp"

#include <vector>

namespace quenda {

class ConfigStore;

// Signs in with VRX.KEY, only looks, and signs out: nothing on the server changes.
[[nodiscard]] std::vector<CheckResult> RunManagementChecks(const ConfigStore& config);

}  // namespace quenda
