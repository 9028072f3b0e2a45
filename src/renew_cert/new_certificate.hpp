#pragma once
// A new secure-LDAP certificate made as generate-ssl-cert makes it, held in memory only: its
// base64 PFX line and what the managed domain will report of it.

#include "base/error.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace quenda {

struct NewCertificate {
    std::string pfxBase64;   // one line, as generate-ssl-cert prints it; a secret
    std::string thumbprint;  // 40 upper-case hex digits, as Azure writes it
    std::chrono::system_clock::time_point notAfter;
};

// Runs the certificate steps in turn and stops at the first that fails (its error names the
// step), then reads the PFX back for its thumbprint. Every working file is gone when this
// returns, on every path; a failure to remove them is a failure too. "interrupted" when an
// interrupt came meanwhile. workRoot is where the working directory is made.
[[nodiscard]] Result<NewCertificate> MakeNewCertificate(std::int64_t days, const std::string& domain,
                                                        const std::string& password, const std::string& workRoot);

}  // namespace quenda
