#pragma once
// The `renew-cert` workflow: a new secure-LDAP certificate for the managed domain, made as
// generate-ssl-cert makes one, uploaded to Azure and followed until its update has ended.

#include "core/early_end.hpp"

namespace quenda {

// Refuses, changing nothing, a domain whose provisioning has not succeeded or that has no
// secure LDAP, and an upload Azure answers with 409 as another change of the domain is under
// way. On success one info line (thumbprint and expiry) goes to standard error and the new
// base64 PFX line, alone, to standard output. Until Azure accepts the upload every failure is a
// fatal line and the domain keeps its certificate. Once it has, the update is followed to its
// end: ending without the certificate (back at "Succeeded" with the old one after it was seen
// under way, or "Failed" or "Canceled") is Azure's refusal, a fatal line that prints no PFX; a
// time-out, an interrupt or a failed read cannot take the certificate back, so its line is
// still printed on standard output before the fatal line, as after an update that failed while
// the domain reports the new certificate. Waits at most RENEW_CERT_TIMEOUT.
// The line is never lost: a standard output known not to take it (closed, its reader gone) ends
// the run before the upload; one that fails the write afterwards (a full disk) gets the
// write-failure line, the PFX line goes into an owner-only file of the home directory, and the
// fatal line names that file. Every fatal line is one line, az's and Azure's text escaped.
[[nodiscard]] WorkflowEnd RunRenewCert();

}  // namespace quenda
