#include "status/domain_lines.hpp"

#include "checklist/certificate_expiry.hpp"
#include "azure/date_time_text.hpp"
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
constexpr const char* HealthMonitorCheck = "health monitor";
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
    if (ReplicaSetFailed(set)) {
        return CheckFail(check, std::move(detail),
                         "Azure does not bring it back on its own: see the managed domain's health in the Azure "
                         "portal, then open an Azure support request or delete the domain and run deploy-azure");
    }
    return CheckWarn(check, std::move(detail), WaitAdvice);
}

// The severity as Azure wrote it, and how it was read where that is not one of the portal's words.
[[nodiscard]] std::string severityText(const DomainHealthAlert& alert) {
    const AlertLevel level = AlertLevelOf(alert);
    const std::string word = AsciiLower(alert.severity);
    if (word == "critical" || word == "warning" || word == "informational") {
        return "severity " + JsonQuote(alert.severity);
    }
    const char* reading = level == AlertLevel::Critical ? "critical" : "a warning";
    if (alert.severity.empty()) return std::string("no severity, read as ") + reading;
    return "severity " + JsonQuote(alert.severity) + ", read as " + reading;
}

[[nodiscard]] CheckResult alertLine(const DomainHealthAlert& alert) {
    std::string detail = alert.id.empty() ? alert.name : alert.id + " " + alert.name;
    if (!alert.issue.empty()) detail += ": " + alert.issue;
    detail += " (" + severityText(alert) + ")";
    std::string advice =
        alert.resolutionUri.empty() ? "see the managed domain's health in the Azure portal" : alert.resolutionUri;
    switch (AlertLevelOf(alert)) {
        case AlertLevel::Critical: return CheckFail(HealthAlertCheck, std::move(detail), std::move(advice));
        case AlertLevel::Warning: return CheckWarn(HealthAlertCheck, std::move(detail), std::move(advice));
        case AlertLevel::Informational: break;
    }
    CheckResult line = CheckOk(HealthAlertCheck, std::move(detail));
    line.advice = std::move(advice);
    return line;
}

// How old the time a monitor names may be before Microsoft calls it a problem (entra-docs,
// docs/identity/domain-services/check-health.md): a backup "taken more than 14 days ago ...
// indicates there's an issue with the automated regular backups"; a domain "last synchronized
// over three days ago" is to have its alerts resolved. The monitors are known by the ids of
// Microsoft's example (azure-rest-api-specs, Microsoft.AAD stable/2022-12-01,
// examples/GetDomainService.json: AADDS501 "Backup", AADDS500 "Synchronization with Azure AD"),
// or by the names check-health.md gives them.
struct MonitorBound {
    const char* id;
    const char* namePrefix;
    std::chrono::hours bound;
    const char* advice;
};
constexpr MonitorBound MonitorBounds[] = {
    {"AADDS501", "backup", std::chrono::days(14),
     "Microsoft counts a backup older than 14 days as an issue: resolve the domain's health alerts, then open an "
     "Azure support request if it stays"},
    {"AADDS500", "synchronization", std::chrono::days(3),
     "Microsoft counts a synchronization older than three days as an issue: resolve the domain's health alerts, then "
     "open an Azure support request if it stays"},
};

// A monitor says when a task last ran, in words ("Last backed up on Tue, 18 Sep 2018 03:37:04
// GMT"), not whether it is healthy: it warns only when it names a time older than its bound.
// Anything else (no time in its words, "Never backed up", which check-health.md calls normal
// for a new domain, a monitor without a bound) is for information: problems come as alerts,
// which have lines of their own.
[[nodiscard]] CheckResult monitorLine(const DomainHealthMonitor& monitor, std::chrono::system_clock::time_point now) {
    const std::string name = monitor.name.empty() ? monitor.id : monitor.name;
    std::string detail = monitor.details.empty() ? name : name + ": " + monitor.details;
    const std::string lowerName = AsciiLower(monitor.name);
    for (const MonitorBound& bound : MonitorBounds) {
        if (monitor.id != bound.id && !lowerName.starts_with(bound.namePrefix)) continue;
        const auto last = FindRfc1123DateTime(monitor.details);
        // Against now less the bound: a time at the clock's first instant must not overflow.
        if (!last || *last >= now - bound.bound) break;
        return CheckWarn(HealthMonitorCheck, std::move(detail), bound.advice);
    }
    return CheckOk(HealthMonitorCheck, std::move(detail));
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

std::vector<CheckResult> DomainLines(const ManagedDomain& domain, std::chrono::system_clock::time_point now) {
    std::vector<CheckResult> lines = {provisioningLine(domain)};
    if (domain.replicaSets.empty()) {
        lines.push_back(CheckWarn("replica set", "Azure reports none yet", WaitAdvice));
    }
    for (const DomainReplicaSet& set : domain.replicaSets) lines.push_back(replicaSetLine(set));
    for (const DomainReplicaSet& set : domain.replicaSets) {
        for (const DomainHealthMonitor& monitor : set.healthMonitors) lines.push_back(monitorLine(monitor, now));
    }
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
