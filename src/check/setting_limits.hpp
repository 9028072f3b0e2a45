#pragma once
// Checks of settings whose value Azure or openssl refuses only at the end of the step that uses
// it: the managed domain's prefix, refused when its deployment fails an hour on, and the days a
// generated certificate is valid, refused by openssl with a reason no one sees.

#include "checklist/check_result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quenda {

// The first label of DOMAIN_NAME, which Domain Services takes as the domain's prefix; nothing
// for a name that is no DNS name (its own line fails).
[[nodiscard]] std::optional<CheckResult> CheckDomainPrefix(const std::string& domain);

// PFX_CERTIFICATE_EXPIRY_DAYS as the store reads it (days) beside the text it was given (text,
// empty when it is not set).
[[nodiscard]] CheckResult CheckCertificateDays(const std::string& text, std::int64_t days,
                                               std::chrono::system_clock::time_point now);

// Less than this much validity left is worth a warning: Microsoft asks for a secure-LDAP
// certificate valid for at least the next three to six months (entra-docs:
// docs/identity/domain-services/tutorial-configure-ldaps.md, "Lifetime"), the lower end of which
// is some 90 days.
inline constexpr std::chrono::days SecureLdapLifetimeWanted{90};

}  // namespace quenda
