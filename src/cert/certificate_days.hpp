#pragma once
// Whether openssl makes a certificate valid for a number of days: generate-ssl-cert and
// renew-cert hand PFX_CERTIFICATE_EXPIRY_DAYS to `openssl req -days` as the store reads it, and
// openssl's own reason for refusing it goes nowhere (the step discards its error output).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quenda {

// Why openssl would refuse that many days from now, in words for a line; nothing when it makes
// the certificate.
[[nodiscard]] std::optional<std::string> CertificateDaysRefusal(std::int64_t days,
                                                                std::chrono::system_clock::time_point now);

// The setting as given (text, empty when not set) and as read (days), for a line that names it:
// "is 365", "is not set (reads as 0)", "is \"a year\" (reads as 0)".
[[nodiscard]] std::string CertificateDaysGiven(const std::string& text, std::int64_t days);

}  // namespace quenda
