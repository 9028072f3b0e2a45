#include "azure/domain_readiness.hpp"

#include "base/ascii_case.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"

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

// The severity is free text in the REST description (azure-rest-api-specs, Microsoft.AAD
// stable/2022-12-01, domainservices.json: HealthAlert.severity). The words are the portal's
// three levels (entra-docs, docs/identity/domain-services/check-health.md: Critical, Warning,
// Informational), read in any case. Microsoft documents no numbers, yet its own example
// (examples/GetDomainService.json) writes "2" on AADDS104, "Microsoft is unable to reach the
// domain controllers": an alert under which, by check-health.md's words for a critical one,
// "the Azure platform can't monitor, manage, patch, and synchronize the managed domain". So "2"
// is the one number taken as critical. Azure Monitor's scale is no guide: there 0 is the severest
// and 2 a warning (azure-mgmt-monitor's AlertSeverity, "Value of 0 is severest"; Sev0 Critical,
// Sev1 Error, Sev2 Warning), which would make that network alert a warning. Whether lower numbers
// mean more or less severe is thus not known, so every other number, and every other word, is a
// warning: never silently informational, and never a failure that nothing documents.
AlertLevel AlertLevelOf(const DomainHealthAlert& alert) {
    const std::string severity = AsciiLower(std::string(TrimUnicodeSpace(alert.severity)));
    if (severity == "informational") return AlertLevel::Informational;
    if (severity == "critical" || severity == "2") return AlertLevel::Critical;
    return AlertLevel::Warning;
}

bool IsCriticalAlert(const DomainHealthAlert& alert) { return AlertLevelOf(alert) == AlertLevel::Critical; }

bool HasCriticalAlert(const ManagedDomain& domain) {
    return std::ranges::any_of(domain.replicaSets, [](const DomainReplicaSet& set) {
        return std::ranges::any_of(set.healthAlerts, IsCriticalAlert);
    });
}

// terraform-provider-azurerm, internal/services/domainservices/
// active_directory_domain_service_resource.go (domainServiceControllerRefreshFunc): "TearingDown"
// is "a replica set ... unexpectedly tearing down" after a service error, "Failed" one that "must
// be recovered or deleted manually"; both end its wait as errors. Compared without case, as there.
bool ReplicaSetFailed(const DomainReplicaSet& set) {
    const std::string status = AsciiLower(set.serviceStatus);
    return status == "failed" || status == "tearingdown";
}

bool HasFailedReplicaSet(const ManagedDomain& domain) {
    return std::ranges::any_of(domain.replicaSets, ReplicaSetFailed);
}

bool DomainFailed(const ManagedDomain& domain) {
    return ProvisioningFailed(domain) || HasFailedReplicaSet(domain) || HasCriticalAlert(domain);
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
