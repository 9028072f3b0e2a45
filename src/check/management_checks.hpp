#pragma once
// The checks of the management server: that it answers and takes the key, that it has the LDAP
// authentication service deploy-vrx binds to, and whether deploy-vrx's entries exist already.

#include "base/error.hpp"
#include "check/check_result.hpp"
#include "vrx/vrx.hpp"

#include <expected>
#include <optional>
#include <vector>

namespace quenda {

class ConfigStore;

// The client library's failure for a list that holds no element of that name.
[[nodiscard]] bool IsNotFound(const Error& error);

// A session signed in with the VRX.* settings, or the failed line that says why not.
[[nodiscard]] std::expected<vrx::Vrx, CheckResult> SignInManagementServer(const ConfigStore& config);
// Signs out; a failure is a warning only, as the session ends on its own.
[[nodiscard]] std::optional<CheckResult> SignOutManagementServer(vrx::Vrx& session);

// Signs in with VRX.KEY, only looks, and signs out: nothing on the server changes.
[[nodiscard]] std::vector<CheckResult> RunManagementChecks(const ConfigStore& config);

}  // namespace quenda
