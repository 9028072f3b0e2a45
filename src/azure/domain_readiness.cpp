#include "azure/domain_readiness.hpp"

#include "base/ascii_case.hpp"
#include "base/json_text.hpp"

#include <algorithm>

namespace quenda {
namespace {

// How long Microsoft says each step takes, in its own words. The managed domain: "can take up
// to an hour to complete the deployment" (learn.microsoft.com/entra/identity/domain-services/
// template-create-instance; tutorial-create-instance: "The process of provisioning your managed
// domain can take up to an hour"). Secure LDAP and its certificate: "It takes a few minutes to
// enable secure LDAP for your managed domain" (.../domain-services/tutorial-configure-ldaps); a
// new certificate goes through the same update of the secure-LDAP settings.
constexpr const char* DomainEstimate = "up to an hour";
constexpr const char* SecureLdapEstimate = "a few minutes";

[[nodiscard]] ProgressPhase deployingPhase() { return {"Deploying", DomainEstimate}; }
[[nodiscard]] ProgressPhase secureLdapPhase() { return {"Running; waiting for secure LDAP", SecureLdapEstimate}; }

}  // namespace

ProgressPhase CertificatePhase() { return {"waiting for the certificate", SecureLdapEstimate}; }

bool ProvisioningFailed(const ManagedDomain& domain) {
    return domain.provisioningState == "Failed" || domain.provisioningState == "Canceled";
}

// Severities are free text in the REST description; the portal writes them capitalised.
bool IsCriticalAlert(const DomainHealthAlert& alert) { return AsciiLower(alert.severity) == "critical"; }

bool HasCriticalAlert(const ManagedDomain& domain) {
    return std::ranges::any_of(domain.replicaSets, [](const DomainReplicaSet& set) {
        return std::ranges::any_of(set.healthAlerts, IsCriticalAlert);
    });
}

bool ReplicaSetsRunning(const ManagedDomain& domain) {
    return !domain.replicaSets.empty() && std::ranges::all_of(domain.replicaSets, [](const DomainReplicaSet& set) {
        return set.serviceStatus == "Running";
    });
}

bool SecureLdapConfigured(const ManagedDomain& domain) {
    const DomainSecureLdap& ldaps = domain.secureLdap;
    return ldaps.enabled && ldaps.externalAccess && !domain.SecureLdapAddress().empty() &&
           !ldaps.certificateThumbprint.empty();
}

bool SameThumbprint(const std::string& a, const std::string& b) { return AsciiUpper(a) == AsciiUpper(b); }

std::optional<AwaitedStep> WhatDomainAwaits(const ManagedDomain& domain) {
    if (domain.provisioningState != "Succeeded") {
        return AwaitedStep{deployingPhase(), "the provisioning state \"Succeeded\" (Azure reports " +
                                            JsonQuote(domain.provisioningState) + ")"};
    }
    if (domain.replicaSets.empty()) return AwaitedStep{deployingPhase(), "a replica set (Azure reports none yet)"};
    for (const DomainReplicaSet& set : domain.replicaSets) {
        if (set.serviceStatus != "Running") {
            return AwaitedStep{deployingPhase(), "the replica set in " + set.location + " running (Azure reports " +
                                                JsonQuote(set.serviceStatus) + ")"};
        }
    }
    const DomainSecureLdap& ldaps = domain.secureLdap;
    if (!ldaps.enabled) return AwaitedStep{secureLdapPhase(), "secure LDAP enabled"};
    if (!ldaps.externalAccess) return AwaitedStep{secureLdapPhase(), "external access to secure LDAP enabled"};
    if (domain.SecureLdapAddress().empty()) return AwaitedStep{secureLdapPhase(), "a public secure-LDAP address"};
    if (ldaps.certificateThumbprint.empty()) return AwaitedStep{CertificatePhase(), "a secure-LDAP certificate"};
    return std::nullopt;
}

std::optional<AwaitedStep> WhatEndpointAwaits(const ManagedDomain& domain,
                                              const Result<http::ServedCertificate>& handshake) {
    const std::string wanted = domain.secureLdap.certificateThumbprint;
    if (!handshake) {
        if (http::IsUnreachable(handshake.error())) return std::nullopt;
        return AwaitedStep{CertificatePhase(), "a TLS handshake serving the certificate " + wanted + " (it failed: " +
                                                 handshake.error().Text() + ")"};
    }
    if (SameThumbprint(handshake->thumbprint, wanted)) return std::nullopt;
    return AwaitedStep{CertificatePhase(),
                       "the endpoint serving the certificate " + wanted + " (it serves " + handshake->thumbprint + ")"};
}

}  // namespace quenda
