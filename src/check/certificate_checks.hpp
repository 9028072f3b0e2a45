#pragma once
// Checks of the PFX the deployment hands to Azure AD Domain Services: that it opens with its
// password, is encrypted as the managed domain requires, names the domain, may be used for
// secure LDAP and has not expired.

#include "checklist/check_result.hpp"
#include "core/child_deadline.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace quenda {

// pfxBase64 and password are the two secret settings: no line holds either. Lines after a
// failure to decode or open the bundle are left out, as there is nothing to read them from.
// openssl is run within bound.
[[nodiscard]] std::vector<CheckResult> CheckCertificate(const std::string& pfxBase64, const std::string& password,
                                                        const std::string& domain,
                                                        std::chrono::system_clock::time_point now,
                                                        const ChildDeadline& bound = {});

}  // namespace quenda
