#pragma once
// The generate-ssl-cert workflow: the generator's steps around one SSLCertGenerator.

#include "cert/ssl_cert_generator.hpp"
#include "core/early_end.hpp"

namespace quenda {

// Makes the generator of PFX_CERTIFICATE_EXPIRY_DAYS, DOMAIN_NAME and PFX_CERTIFICATE_PASSWORD
// and runs its steps with standard output as outFd.
[[nodiscard]] WorkflowEnd RunGenerateSslCert();

// Runs every step in turn, even after a failure: the working directory, the key, the
// certificate, the PFX and its base64 text. Each failed step is one error line of the main
// logger; the base64 text goes to outFd as one line (after a failed read, the read error's
// line and then an empty line). Every file of the run is removed before the lines are
// written, so a slow or closed reader cannot keep the key on disk.
// An interrupt stops the run after the current step: the files are removed and the main
// logger gets one "interrupted" line; nothing goes to outFd.
// outFd is standard output: a failure to write there is reported on standard error.
// Every line is written before this returns: a failed run ends with exit status 1 alone.
[[nodiscard]] WorkflowEnd RunCertSteps(SSLCertGenerator& generator, int outFd);

}  // namespace quenda
