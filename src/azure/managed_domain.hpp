#pragma once
// The managed domain (Microsoft.AAD/domainServices) as Azure reports it, and the one change made
// to it after its deployment: a new secure-LDAP certificate.

#include "base/error.hpp"
#include "core/child_deadline.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenda {

// The API version every read and the update are made with: the newest stable one in
// azure-rest-api-specs (specification/domainservices, stable/2022-12-01), whose shape the
// members below follow.
inline constexpr const char* DomainServicesApiVersion = "2022-12-01";

struct DomainHealthAlert {
    std::string id;  // "AADDS104"
    std::string name;
    std::string issue;
    // Free text in the REST description, a number in Microsoft's own example ("2"); the portal
    // says Critical, Warning, Informational. A JSON number is kept as the text it is written in.
    std::string severity;
    std::string resolutionUri;
};

// When a background task last ran: "Backup", "Last backed up on Tue, 18 Sep 2018 03:37:04 GMT"
// (the REST description's HealthMonitor: id, name, details, all text).
struct DomainHealthMonitor {
    std::string id;  // "AADDS501"
    std::string name;
    std::string details;
};

struct DomainReplicaSet {
    std::string location;
    std::string serviceStatus;  // free text; "Running" when healthy
    std::vector<std::string> domainControllerIpAddresses;
    std::string externalAccessIpAddress;  // empty until secure LDAP with external access is up
    std::vector<DomainHealthMonitor> healthMonitors;
    std::vector<DomainHealthAlert> healthAlerts;
};

struct DomainSecureLdap {
    bool enabled = false;         // ldaps "Enabled"
    bool externalAccess = false;  // externalAccess "Enabled"
    std::string certificateThumbprint;  // as Azure writes it; empty when no certificate is set
    std::optional<std::chrono::system_clock::time_point> certificateNotAfter;
    std::string legacyExternalAccessIpAddress;  // ldapsSettings.externalAccessIpAddress of old API versions
};

struct ManagedDomain {
    std::string id;
    std::string domainName;
    std::string provisioningState;  // free text; "Succeeded" when the last change is done
    std::vector<DomainReplicaSet> replicaSets;
    DomainSecureLdap secureLdap;

    // The first replica set's external address, else the old member; empty when there is none.
    [[nodiscard]] std::string SecureLdapAddress() const;
};

// Reads the JSON `az resource show` prints for the resource. Members the domain does not report
// stay empty; a document that is no JSON object, or whose members have the wrong types, fails.
[[nodiscard]] Result<ManagedDomain> ParseManagedDomain(std::string_view resourceJson);

// "there is no managed domain <domainName> in resource group <resourceGroup>": how the domain's
// absence is told, in the checklist and in a hint alike.
[[nodiscard]] std::string NoManagedDomainText(const std::string& domainName, const std::string& resourceGroup);

// The id of the managed domain named domainName in resourceGroup; fails, naming both, when there
// is none.
[[nodiscard]] Result<std::string> FindManagedDomainId(const std::string& resourceGroup,
                                                      const std::string& domainName);

// With a deadline, a look that az does not answer in time fails as ExecuteCmdWithin says.
[[nodiscard]] Result<ManagedDomain> ReadManagedDomain(const std::string& domainServicesId,
                                                    const ChildDeadline& deadline = {});

// How Azure answered an upload that az sent.
struct SecureLdapUpload {
    enum class Kind {
        Accepted,  // the update has been taken: it runs in the background
        Busy,      // refused with 409, as another change of the domain is under way: nothing changed
    };
    Kind kind = Kind::Accepted;
    // Accepted: the provisioning state the answer reports ("Accepted" while the update is to
    // run); empty when the answer reports none.
    std::string provisioningState;
    // Busy: az's text of Azure's refusal.
    std::string refusal;
};

// Sends the new PFX and its password in a PATCH of ldapsSettings (DomainServices_Update). The
// body goes to az on its standard input, so neither appears in an argument list or a file.
// Azure answers 200 or 202 and applies the change in the background, where a certificate it
// cannot use is refused only when the update ends: the caller follows the update with
// ReadManagedDomain. Any refusal but the 409 of a change under way is the error.
[[nodiscard]] Result<SecureLdapUpload> UploadSecureLdapCertificate(const std::string& domainServicesId,
                                                                   const std::string& pfxBase64,
                                                                   const std::string& pfxPassword);

}  // namespace quenda
