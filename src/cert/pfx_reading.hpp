#pragma once
// Reads a PKCS#12 bundle back with `openssl`, as Azure AD Domain Services will read it: how its
// parts are encrypted and what its certificate says.

#include "base/error.hpp"
#include "core/child_deadline.hpp"

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace quenda {

struct PfxContents {
    // The algorithm of each encrypted part (certificates, shrouded key) as `pkcs12 -info` names it.
    std::vector<std::string> encryptions;
    std::string commonName;             // of the first certificate's subject; empty when it has none
    std::vector<std::string> dnsNames;  // its subject alternative names of type DNS
    std::vector<std::string> keyUsages;  // as openssl names them: "Digital Signature", ...
    std::chrono::system_clock::time_point notAfter;
    std::string thumbprint;  // SHA-1 of the certificate's DER form, 40 upper-case hex digits
};

// Why a bundle could not be read: the password does not open it, or it is no PKCS#12 bundle
// with a certificate in it (or openssl could not be run: the error says).
struct PfxFailure {
    enum class Kind { WrongPassword, Unreadable };
    Kind kind;
    std::string message;  // never holds the password or the bundle
};

// Opens the bundle's bytes with password. The bytes go to a 0600 file in a 0700 directory below
// workRoot that is removed on every path; the password goes on openssl's standard input only.
// Each openssl is ended at the deadline (the failure then says it did not answer).
[[nodiscard]] std::expected<PfxContents, PfxFailure> ReadPfx(const std::string& bundle, const std::string& password,
                                                                const std::string& workRoot,
                                                                const ChildDeadline& deadline = {});

}  // namespace quenda
