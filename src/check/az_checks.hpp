#pragma once
// The checks of `az` itself and of its session: the tool and its release, the argument lists
// that release takes, the sign-in, the resource group and the location.

#include "checklist/check_result.hpp"
#include "core/child_deadline.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenda {

class ConfigStore;

// `az version`'s "azure-cli" member, the release az names; nothing when the answer is no JSON
// object, or the member is missing or no text.
[[nodiscard]] std::optional<std::string> AzureCliReleaseOf(std::string_view versionAnswer);

// A release as `az version` names it ("2.53.0"), as its first two numbers.
struct AzRelease {
    int major = 0;
    int minor = 0;
};
[[nodiscard]] std::optional<AzRelease> ParseAzRelease(const std::string& text);

// Releases from 2.37 on speak to Microsoft Graph and take the graph argument lists.
[[nodiscard]] bool TakesGraphDialect(AzRelease release);

// The line of the sign-in; the tenant's checks count only when it is ok.
inline constexpr const char* AzSignInCheck = "az sign-in";
[[nodiscard]] bool SignedIn(const std::vector<CheckResult>& azResults);

// Changes nothing and never signs in: in the password sign-in mode the session is not looked at,
// and the checks that need one are left out. The calls that do not depend on one another run
// side by side, each within bound.
[[nodiscard]] std::vector<CheckResult> RunAzChecks(const ConfigStore& config, const ChildDeadline& bound);

}  // namespace quenda
