#pragma once
// The checks of `az` itself and of its session: the tool and its release, the argument lists
// that release takes, the sign-in, the resource group and the location.

#include "checklist/check_result.hpp"
#include "core/child_deadline.hpp"

#include <vector>

namespace quenda {

class ConfigStore;

// The line of the sign-in; the tenant's checks count only when it is ok.
inline constexpr const char* AzSignInCheck = "az sign-in";
[[nodiscard]] bool SignedIn(const std::vector<CheckResult>& azResults);

// Changes nothing and never signs in: in the password sign-in mode the session is not looked at,
// and the checks that need one are left out. The calls that do not depend on one another run
// side by side, each within bound.
[[nodiscard]] std::vector<CheckResult> RunAzChecks(const ConfigStore& config, const ChildDeadline& bound);

}  // namespace quenda
