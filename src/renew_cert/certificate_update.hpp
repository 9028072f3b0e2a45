#pragma once
// The update a new secure-LDAP certificate starts, followed to its end through the looks at the
// managed domain: Azure takes the PATCH at once and judges the certificate only when the update
// ends, so an accepted upload may still be a refused certificate.

#include "azure/domain_wait.hpp"
#include "azure/managed_domain.hpp"

#include <string>

namespace quenda {

// How the update ended, once a look has said so.
enum class CertificateUpdateEnd {
    Taken,        // the domain reports the new certificate and the provisioning state "Succeeded"
    Refused,      // the update ended without it: the domain keeps the certificate it had
    FailedTaken,  // the update failed, though the domain reports the new certificate
};

// Holds what the looks so far have shown; one for each upload. An update is known to be under
// way once the upload's answer or a look reports a provisioning state that is not terminal.
// Azure's operation status would say how the update ended, but az rest prints the answer's body
// alone (azure-cli command_modules/util/custom.py, rest_call), and its --debug log that has the
// headers has the request's body too, the PFX and its password (core/util.py, _log_request). So
// the domain itself tells: the provisioning state leaving "Succeeded" and coming back, or
// ending "Failed" or "Canceled".
class CertificateUpdate {
public:
    // wanted: the new certificate's thumbprint; answeredState: the provisioning state the
    // upload's answer reported, empty for none.
    CertificateUpdate(std::string wanted, const std::string& answeredState);

    // Done once the update has ended with the certificate taken, Failed once it has ended any
    // other way (End says which), Waiting until then. Waiting for a domain back at "Succeeded"
    // with its old certificate while the update was never seen under way: it may not have begun.
    [[nodiscard]] DomainVerdict Judge(const ManagedDomain& now);

    // After Done or Failed: how the update ended, and what the domain reported then (the
    // provisioning state and its certificate, for the run's last line).
    [[nodiscard]] CertificateUpdateEnd End() const { return end_; }
    [[nodiscard]] const std::string& Why() const { return why_; }

private:
    [[nodiscard]] std::string awaitedCertificate(const std::string& has) const;

    std::string wanted_;
    bool underWay_ = false;
    CertificateUpdateEnd end_ = CertificateUpdateEnd::Refused;
    std::string why_;
};

}  // namespace quenda
