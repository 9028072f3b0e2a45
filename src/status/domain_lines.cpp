#include "status/domain_lines.hpp"

#include "checklist/certificate_expiry.hpp"
#include "azure/domain_readiness.hpp"
#include "azure/next_steps.hpp"
#include "azure/resource_groups.hpp"
#include "base/ascii_case.hpp"
#include "base/json_text.hpp"

namespace quenda {
namespace {

constexpr const char* SecureLdapCheck = "secure LDAP";
constexpr const char* ExternalAccessCheck = "external access";
constexpr const char* AddressCheck = "secure LDAP address";
constexpr const char* CertificateCheck = "certificate";
constexpr const char* HealthAlertCheck = "health alert";
constexpr const char* WaitAdvice = DomainWaitAdvice;
constexpr const char* RenewAdvice = "run quenda renew-cert";

[[nodiscard]] std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

[[nodiscard]] CheckResult provisioningLine(const ManagedDomain& domain) {
    const std::string detail =
        JsonQuote(domain.domainName) + ", provisioning state " + JsonQuote(domain.provisioningState);
    if (domain.provisioningState == "Succeeded") return CheckOk(ManagedDomainCheck, detail);
    if (ProvisioningFailed(domain)) {
        return CheckFail(ManagedDomainCheck, detail,
                         "see the resource group's activity log in the Azure portal for why, then run deploy-azure");
    }
    return CheckWarn(ManagedDomainCheck, detail, WaitAdvice);
}

[[nodiscard]] CheckResult replicaSetLine(const DomainReplicaSet& set) {
    const std::string check = "replica set " + set.location;
    std::string detail = "service status " + JsonQuote(set.serviceStatus);
    detail += set.domainControllerIpAddresses.empty()
                  ? ", no domain controller address yet"
                  : ", domain controllers " + joined(set.domainControllerIpAddresses);
    if (set.serviceStatus == "Running") return CheckOk(check, std::move(detail));
    return CheckWarn(check, std::move(detail), WaitAdvice);
}

[[nodiscard]] CheckResult alertLine(const DomainHealthAlert& alert) {
    std::string detail = alert.issue.empty() ? alert.name : alert.name + ": " + alert.issue;
    std::string advice =
        alert.resolutionUri.empty() ? "see the managed domain's health in the Azure portal" : alert.resolutionUri;
    if (IsCriticalAlert(alert)) return CheckFail(HealthAlertCheck, std::move(detail), std::move(advice));
    if (AsciiLower(alert.severity) == "warning") {
        return CheckWarn(HealthAlertCheck, std::move(detail), std::move(advice));
    }
    CheckResult line = CheckOk(HealthAlertCheck, std::move(detail));
    line.advice = std::move(advice);
    return line;
}

[[nodiscard]] CheckResult certificateLine(const DomainSecureLdap& ldaps, std::chrono::system_clock::time_point now) {
    if (ldaps.certificateThumbprint.empty()) {
        return CheckFail(CertificateCheck, "Azure reports none", "upload one: " + std::string(RenewAdvice));
    }
    const std::string thumbprint = "thumbprint " + ldaps.certificateThumbprint;
    if (!ldaps.certificateNotAfter) {
        return CheckWarn(CertificateCheck, thumbprint + ", no expiry reported", "look at secure LDAP in the Azure portal");
    }
    CheckResult line = CheckCertificateExpiry(CertificateCheck, *ldaps.certificateNotAfter, now, RenewAdvice);
    line.detail = thumbprint + ", " + line.detail;
    return line;
}

}  // namespace

CheckResult DomainLookupLine(const Error& lookup) {
    const Error* azError = lookup.Cause();
    if (azError != nullptr && !NamesMissingResourceGroup(azError->Text())) {
        return CheckFail(ManagedDomainCheck, lookup.Text(), "az could not look: check its sign-in and subscription");
    }
    return CheckFail(ManagedDomainCheck, lookup.Text(), DeployAzureFirstAdvice);
}

std::vector<CheckResult> DomainLines(const ManagedDomain& domain) {
    std::vector<CheckResult> lines = {provisioningLine(domain)};
    if (domain.replicaSets.empty()) {
        lines.push_back(CheckWarn("replica set", "Azure reports none yet", WaitAdvice));
    }
    for (const DomainReplicaSet& set : domain.replicaSets) lines.push_back(replicaSetLine(set));
    for (const DomainReplicaSet& set : domain.replicaSets) {
        for (const DomainHealthAlert& alert : set.healthAlerts) lines.push_back(alertLine(alert));
    }
    return lines;
}

std::vector<CheckResult> SecureLdapLines(const ManagedDomain& domain, std::chrono::system_clock::time_point now) {
    const DomainSecureLdap& ldaps = domain.secureLdap;
    if (!ldaps.enabled) {
        return {CheckFail(SecureLdapCheck, "disabled",
                          "enable it with a certificate from quenda generate-ssl-cert (deploy-azure does), in "
                          "the Azure portal or with a new deployment")};
    }
    std::vector<CheckResult> lines = {CheckOk(SecureLdapCheck, "enabled")};
    if (ldaps.externalAccess) {
        lines.push_back(CheckOk(ExternalAccessCheck, "enabled"));
    } else {
        lines.push_back(CheckFail(ExternalAccessCheck, "disabled",
                                  "enable external access for secure LDAP: the management server reaches the domain "
                                  "over the internet"));
    }
    const std::string address = domain.SecureLdapAddress();
    if (!address.empty()) {
        lines.push_back(CheckOk(AddressCheck, address));
    } else if (ldaps.externalAccess) {
        lines.push_back(CheckWarn(AddressCheck, "Azure reports none yet", WaitAdvice));
    }
    lines.push_back(certificateLine(ldaps, now));
    return lines;
}

}  // namespace quenda
