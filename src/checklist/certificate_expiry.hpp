#pragma once
// A certificate's end as a line of the checklist: the PFX that check reads, the certificate the
// managed domain reports in status, and the one renew-cert makes all say it in one form.

#include "checklist/check_result.hpp"

#include <chrono>
#include <string>

namespace quenda {

// How long before its expiry a certificate is worth a warning.
inline constexpr std::chrono::days CertificateExpiryWarning{30};

// A certificate's end as the checklist writes it: "2027-01-11 17:08:16 UTC".
[[nodiscard]] std::string CertificateDateText(std::chrono::system_clock::time_point when);

// "expired on <date>" (FAIL), "expires on <date>" within CertificateExpiryWarning (warn) or "valid
// until <date>" (ok); renewal is what makes a new certificate, the advice of the first two.
[[nodiscard]] CheckResult CheckCertificateExpiry(std::string label, std::chrono::system_clock::time_point notAfter,
                                                 std::chrono::system_clock::time_point now,
                                                 const std::string& renewal);

}  // namespace quenda
