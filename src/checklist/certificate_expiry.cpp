#include "checklist/certificate_expiry.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace quenda {

std::string CertificateDateText(std::chrono::system_clock::time_point when) {
    return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", std::chrono::floor<std::chrono::seconds>(when));
}

CheckResult CheckCertificateExpiry(std::string label, std::chrono::system_clock::time_point notAfter,
                                   std::chrono::system_clock::time_point now, const std::string& renewal) {
    const std::string date = CertificateDateText(notAfter);
    if (notAfter <= now) return CheckFail(std::move(label), "expired on " + date, renewal);
    if (notAfter - now <= CertificateExpiryWarning) {
        return CheckWarn(std::move(label), "expires on " + date, "secure LDAP stops with it: " + renewal + " soon");
    }
    return CheckOk(std::move(label), "valid until " + date);
}

}  // namespace quenda
