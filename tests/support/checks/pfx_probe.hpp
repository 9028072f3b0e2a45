#pragma once
// Opens a base64 PFX line with the machine's real openssl and reports what is inside, so
// tests can check the bundle the way Azure AD Domain Services will read it.

#include <string>

namespace quenda::testing {

struct PfxProbe {
    std::string error;            // empty when every openssl step worked
    bool wrongPasswordRejected = false;
    std::string bagsAndMac;       // `pkcs12 -info` report: MAC and bag algorithms
    std::string certificate;      // `x509` subject and extended key usage lines
    std::string certificateText;  // `x509 -text -noout`: every extension as openssl names it
    long long validitySeconds = 0;  // notAfter - notBefore
    std::string privateKey;       // `rsa -text` header lines
};

[[nodiscard]] PfxProbe ProbePfx(const std::string& base64Line, const std::string& password);

}  // namespace quenda::testing
