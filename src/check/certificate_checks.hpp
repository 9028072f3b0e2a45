#pragma once
// Checks of the PFX the deployment hands to Azure AD Domain Services: that it opens with its
// password, is encrypted as the managed domain requires, names the domain, may be used for
// secure LDAP and has not expired.

#include "check/check_result.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace quenda {

// How long before its expiry a certificate is worth a warning.
inline constexpr std::chrono::days CertificateExpiryWarning{30};

// A certificate's end as the checklist writes it: "2027-01-11 17:08:16 UTC".
[[nodiscard]] std::string CertificateDateText(std::chrono::system_clock::time_point when);

// "expired on <date>" (FAIL), "expires on <date>" within CertificateExpiryWarning (warn) or "valid
// until <date>" (ok); renewal is what makes a new certificate, the advice of the first two.
[[nodiscard]] CheckResult CheckCertificateExpiry(std::string check, std::chrono::system_clock::time_point notAfter,
                                                 std::chrono::system_clock::time_point now,
                                                 const std::string& renewal);

// pfxBase64 and password are the two secret settings: no line holds either. Lines after a
// failure to decode or open the bundle are left out, as there is nothing to read them from.
[[nodiscard]] std::vector<CheckResult> CheckCertificate(const std::string& pfxBase64, const std::string& password,
                                                        const std::string& domain,
                                                        std::chrono::system_clock::time_point now);

}  // namespace quenda
