#pragma once
// The managed domain's secure-LDAP certificate as the sandbox keeps it: a PFX opened with
// OpenSSL's libcrypto, what Azure reports of it, and the PEM file (certificate, chain and
// unencrypted key, owner-only) that the sandbox's secure-LDAP listener serves.

#include "base/error.hpp"

#include <string>
#include <variant>

namespace quenda::sandbox {

// What a domain reports of its certificate (azure-rest-api-specs: Microsoft.AAD stable/2022-12-01
// domainservices.json, LdapsSettings; examples/UpdateDomainService.json for the forms).
struct CertificateFacts {
    std::string thumbprint;         // SHA-1 of the DER, 40 upper-case hex digits
    std::string notAfter;           // ISO 8601 in UTC with Z: "2018-02-15T21:43:21Z"
    std::string publicCertificate;  // the DER in base64
};

struct OpenedPfx {
    CertificateFacts facts;
    std::string pem;  // the certificate, its chain and its key: a secret, written only owner-only
};

// Why a PFX did not open: the base64 text or the PKCS#12 structure is unreadable, or the password
// does not match its MAC (or does not decrypt it).
enum class PfxRefusal { NotPkcs12, WrongPassword };

[[nodiscard]] std::variant<OpenedPfx, PfxRefusal> OpenPfx(const std::string& base64Pfx, const std::string& password);

// Writes the PEM owner-only through a temporary file and a rename, so the listener reads one
// certificate or the other, never half of one.
[[nodiscard]] Result<void> WriteCertificateFile(const std::string& path, const std::string& pem);

}  // namespace quenda::sandbox
