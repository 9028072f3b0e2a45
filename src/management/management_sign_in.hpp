#pragma once
// Signing in to the management server and out again as a line of the checklist: check and status
// only look, and a sign-in that fails is what their checklist says, not the end of the run.

#include "base/error.hpp"
#include "checklist/check_result.hpp"
#include "vrx/vrx.hpp"

#include <expected>
#include <optional>
#include <string>

namespace quenda {

class ConfigStore;

// The line's label for the server itself.
inline constexpr const char* ManagementServerCheck = "management server";

// A session signed in with the VRX.* settings, or the failed line that says why not.
[[nodiscard]] std::expected<vrx::Vrx, CheckResult> SignInManagementServer(const ConfigStore& config);
// Signs out; a failure is a warning only, as the session ends on its own.
[[nodiscard]] std::optional<CheckResult> SignOutManagementServer(vrx::Vrx& session);

}  // namespace quenda
