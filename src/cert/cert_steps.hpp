#pragma once
// The steps that make a certificate with one SSLCertGenerator, in the order they must run, and
// the context of each step's failure: generate-ssl-cert and renew-cert make it alike.

#include "cert/ssl_cert_generator.hpp"

#include <span>

namespace quenda {

struct CertStep {
    Result<> (SSLCertGenerator::*run)();
    const char* context;  // the failure's context, as in "failed in creating private key: ..."
};

// The working directory, the key, the certificate, the PFX and its base64 text.
[[nodiscard]] std::span<const CertStep> CertSteps();

}  // namespace quenda
