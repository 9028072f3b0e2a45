#include "az/managed_domain.hpp"

#include "az/utc_times.hpp"
#include "state_files.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

constexpr const char* Bookkeeping = "sandbox";

// The phases a show can find the domain in. The Entra docs (docs/identity/domain-services/
// check-health.md) name the domain's statuses "Deploying", "Running" and "Needs attention";
// the REST description leaves provisioningState and serviceStatus free text.
enum class Phase { Deploying, Running, Updating, Failed };


// The health alerts the sandbox raises on demand. The ids are Azure's (MicrosoftDocs/azure-docs
// articles/active-directory-domain-services/troubleshoot-alerts.md: AADDS113, resources in an
// unexpected state; alert-ldaps.md: AADDS502, the certificate expiring), the wording and the
// severities the sandbox's own, but for the network alert: its id, name, severity and address
// are those of Microsoft's own example (azure-rest-api-specs, Microsoft.AAD stable/2022-12-01,
// examples/GetDomainService.json), whose severity is the text "2". A severity steered as a JSON
// number has no source: the REST description types the member as a string, and the sandbox
// offers the number to hold quenda to reading one all the same.
json alertOfKind(const std::string& kind) {
    const std::string now = AzTimestampNow();
    if (kind == "network") {
        return {{"id", "AADDS104"},
                {"name", "The managed domain is experiencing a network error"},
                {"issue", "Microsoft cannot reach the domain controllers of the managed domain: a network security "
                          "group or a route may block them (the sandbox was asked for this alert)."},
                {"severity", "2"},
                {"raised", now},
                {"lastDetected", now},
                {"resolutionUri", "https://aka.ms/aadds-neterr"}};
    }
    if (kind == "critical") {
        return {{"id", "AADDS113"},
                {"name", "Resources in an unexpected state"},
                {"issue", "The resources used by the managed domain were found in an unexpected state and cannot be "
                          "recovered (the sandbox was asked for this alert)."},
                {"severity", "Critical"},
                {"raised", now},
                {"lastDetected", now},
                {"resolutionUri", "https://learn.microsoft.com/entra/identity/domain-services/troubleshoot-alerts"
                                  "#aadds113-resources-are-unrecoverable"}};
    }
    return {{"id", "AADDS502"},
            {"name", "Secure LDAP certificate expiring"},
            {"issue", "The secure LDAP certificate for the managed domain will expire soon (the sandbox was asked for "
                      "this alert)."},
            {"severity", "Warning"},
            {"raised", now},
            {"lastDetected", now},
            {"resolutionUri", "https://learn.microsoft.com/entra/identity/domain-services/alert-ldaps"}};
}

// The alert of that kind, its severity as steered.
json steeredAlert(const std::string& kind) {
    json alert = alertOfKind(kind);
    if (const auto severity = SteeredAlertSeverity()) alert["severity"] = *severity;
    return alert;
}

// "Tue, 18 Sep 2018 03:37:04 GMT", as the monitors' words carry a time.
std::string rfc1123(std::time_t at) {
    static const char* const Weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    gmtime_r(&at, &utc);
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", Weekdays[utc.tm_wday], utc.tm_mday,
                       Months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// The two monitors of Microsoft's example (GetDomainService.json: AADDS501 "Backup", AADDS500
// "Synchronization with Azure AD", in its words), last run a little while ago or longer ago than
// the entra-docs page check-health.md calls normal (a backup within 14 days, a synchronization
// within three).
json steeredMonitors(const std::string& kind) {
    const std::time_t now = std::time(nullptr);
    const bool stale = kind == "stale";
    const std::time_t backedUp = now - (stale ? 20 : 1) * 24 * 3600;
    const std::time_t synchronized = now - (stale ? 5 * 24 : 1) * 3600;
    return json::array({{{"id", "AADDS501"}, {"name", "Backup"}, {"details", "Last backed up on " + rfc1123(backedUp)}},
                        {{"id", "AADDS500"},
                         {"name", "Synchronization with Azure AD"},
                         {"details", "Synchronized on " + rfc1123(synchronized) + "."}}});
}

// The domain's properties in the phase, from its bookkeeping and the steering of this call.
json propertiesIn(Phase phase, const json& resource) {
    const json& book = resource[Bookkeeping];
    json properties = resource["properties"];
    const json prerequisites = book.value("prerequisiteAlerts", json::array());
    json alerts = prerequisites;
    const bool serving = (phase == Phase::Running || phase == Phase::Updating) && prerequisites.empty();
    if (phase == Phase::Failed) alerts.push_back(steeredAlert("critical"));
    if (serving && !SteeredHealthAlert().empty()) alerts.push_back(steeredAlert(SteeredHealthAlert()));
    // The sandbox's choice of the states between: ARM's terminal states are Succeeded, Failed and
    // Canceled, and its resource providers name the others after what is under way.
    properties["provisioningState"] = phase == Phase::Deploying ? "Creating"
                                      : phase == Phase::Updating ? "Updating"
                                      : phase == Phase::Failed   ? "Failed"
                                                                 : "Succeeded";
    // A replica set "Failed" or "TearingDown" under a provisioning state that stays "Succeeded":
    // terraform-provider-azurerm's domainServiceControllerRefreshFunc (internal/services/
    // domainservices/active_directory_domain_service_resource.go) meets both after the
    // deployment has ended, "a replica set ... unexpectedly tearing down" after a service error.
    const std::string steeredStatus = phase == Phase::Running || phase == Phase::Updating ? SteeredReplicaSetStatus()
                                                                                            : std::string();
    const bool answering = serving && steeredStatus.empty();
    const std::string monitors = SteeredHealthMonitors();
    for (auto& replicaSet : properties["replicaSets"]) {
        replicaSet["serviceStatus"] = !steeredStatus.empty()                            ? steeredStatus
                                      : phase == Phase::Deploying                        ? "Deploying"
                                      : phase == Phase::Failed || !prerequisites.empty() ? "Failed"
                                                                                         : "Running";
        replicaSet["healthAlerts"] = phase == Phase::Deploying ? json::array() : alerts;
        replicaSet["healthMonitors"] =
            phase == Phase::Deploying || monitors.empty() ? json::array() : steeredMonitors(monitors);
        replicaSet["healthLastEvaluated"] = AzTimestampNow();
        // Only a domain that serves has an address, and it is read at every show, so that a
        // change between runs is an address that moved.
        if (answering) {
            replicaSet["externalAccessIpAddress"] = SecureLdapAddress();
        } else {
            replicaSet.erase("externalAccessIpAddress");
        }
    }
    const json& certificate = book["certificate"];
    json& ldaps = properties["ldapsSettings"];
    ldaps["ldaps"] = book.value("ldaps", "Enabled");
    ldaps["externalAccess"] = book.value("externalAccess", "Enabled");
    ldaps["certificateThumbprint"] = certificate["thumbprint"];
    ldaps["certificateNotAfter"] = certificate["notAfter"];
    if (certificate.value("publicCertificate", "") != "") ldaps["publicCertificate"] = certificate["publicCertificate"];
    if (const auto days = CertificateDaysLeft()) {
        ldaps["certificateNotAfter"] = IsoUtc(std::time(nullptr) + static_cast<std::time_t>(*days) * 24 * 3600);
    }
    // A time in UTC without its zone, as Azure services answer some (Azure/azure-sdk-for-java
    // issue 8266: "2020-02-18T10:14:43.06"); the REST description's "date-time" promises one.
    if (json& end = ldaps["certificateNotAfter"]; CertificateEndWithoutZone() && end.is_string()) {
        std::string text = end.get<std::string>();
        if (text.ends_with('Z')) text.pop_back();
        end = text;
    }
    return properties;
}

// The phase a show finds before it steps on, for a look that takes no step.
Phase currentPhase(const json& book) {
    if (book.value("deployingShows", 0) > 0) return Phase::Deploying;
    if (DomainFails()) return Phase::Failed;
    return book.contains("update") ? Phase::Updating : Phase::Running;
}

json withoutBookkeeping(json resource) {
    resource.erase(Bookkeeping);
    return resource;
}

// An update that runs for the steered number of shows. Without a certificate it ends as one
// that Azure refused or that changed something else: the domain keeps the certificate it has.
void startUpdate(json& book, const std::optional<CertificateFacts>& certificate) {
    book["update"] = {{"showsLeft", DomainUpdatingShows()}};
    if (certificate) {
        book["update"]["certificate"] = {{"thumbprint", certificate->thumbprint},
                                         {"notAfter", certificate->notAfter},
                                         {"publicCertificate", certificate->publicCertificate}};
    }
}

}  // namespace

json NewManagedDomain(Call& call, const json& deployment, const std::optional<CertificateFacts>& certificate) {
    json replicaSet = {{"replicaSetId", call.State().NewId()},
                       {"location", deployment["location"]},
                       {"subnetId", deployment.value("subnetId", std::string())},
                       {"domainControllerIpAddress", json::array({"10.0.0.4", "10.0.0.5"})},
                       {"healthMonitors", json::array()}};
    // Without a PFX that opens, the thumbprint is made up and the end a year on.
    const CertificateFacts facts = certificate.value_or(
        CertificateFacts{"5A4DB0C50000000000000000000000000000CE47", IsoUtc(std::time(nullptr) + 365 * 24 * 3600), ""});
    json resource = {{"properties",
                      {{"domainName", deployment["domainName"]},
                       {"tenantId", SandboxTenantId},
                       {"sku", "Standard"},
                       {"domainConfigurationType", "FullySynced"},
                       {"filteredSync", "Disabled"},
                       {"syncScope", "All"},
                       {"replicaSets", json::array({replicaSet})},
                       {"ldapsSettings", json::object()}}},
                     {Bookkeeping,
                      {{"deployingShows", DomainDeployingShows()},
                       {"prerequisiteAlerts", deployment.value("healthAlerts", json::array())},
                       {"certificate",
                        {{"thumbprint", facts.thumbprint},
                         {"notAfter", facts.notAfter},
                         {"publicCertificate", facts.publicCertificate}}}}}};
    resource["properties"] = propertiesIn(currentPhase(resource[Bookkeeping]), resource);
    return resource;
}

Result<json> ShowResource(json& resource) {
    if (!resource.contains(Bookkeeping)) return resource;
    json& book = resource[Bookkeeping];
    Phase phase = currentPhase(book);
    if (phase == Phase::Deploying) {
        book["deployingShows"] = book["deployingShows"].get<int>() - 1;
    } else if (book.contains("update")) {
        json& update = book["update"];
        if (update["showsLeft"].get<int>() > 0) {
            update["showsLeft"] = update["showsLeft"].get<int>() - 1;
        } else {
            if (update.contains("certificate")) {
                // The uploaded certificate becomes the one served before the tenant says so; a
                // pending file that is gone was promoted by a call that was then cut short.
                const std::string dir = SandboxDir();
                const std::string pending = PendingCertificateFile(dir, update["certificate"].value("thumbprint", ""));
                if (std::rename(pending.c_str(), SandboxFile(dir, SecureLdapCertificateFileName).c_str()) != 0 &&
                    errno != ENOENT) {
                    return Fail(fmt::format("cannot put the uploaded certificate in place: {}", std::strerror(errno)));
                }
                book["certificate"] = update["certificate"];
            }
            book.erase("update");
            if (phase == Phase::Updating) phase = Phase::Running;
        }
    }
    resource["properties"] = propertiesIn(phase, resource);
    json answer = withoutBookkeeping(resource);
    // Started after the answer: the look found the domain at rest, the change after it does not.
    if (ConcurrentUpdates() && phase == Phase::Running && !book.contains("update")) startUpdate(book, std::nullopt);
    return answer;
}

json ListedResource(const json& resource) { return withoutBookkeeping(resource); }

bool TakesCertificateUploads(const json& resource) { return resource.contains(Bookkeeping); }

bool UpdateUnderWay(const json& resource) { return resource[Bookkeeping].contains("update"); }

void StartCertificateUpdate(json& resource, const CertificateFacts& certificate, const json& ldapsSettings) {
    json& book = resource[Bookkeeping];
    for (const char* setting : {"ldaps", "externalAccess"}) {
        if (ldapsSettings.contains(setting)) book[setting] = ldapsSettings[setting];
    }
    startUpdate(book, certificate);
    resource["properties"] = propertiesIn(currentPhase(book), resource);
}

void StartRefusedUpdate(json& resource) {
    startUpdate(resource[Bookkeeping], std::nullopt);
    resource["properties"] = propertiesIn(currentPhase(resource[Bookkeeping]), resource);
}

json UpdateAnswer(const json& resource) {
    json answer = withoutBookkeeping(resource);
    // An update's answer: a 202 whose body has the provisioning state "Accepted" (azure-cli-
    // extensions src/ad/azext_ad/tests/latest/recordings/test_ad_Scenario.yaml, the PATCH of
    // `ad ds update`); the shows that follow report the update as it goes.
    answer["properties"]["provisioningState"] = "Accepted";
    return answer;
}

}  // namespace quenda::sandbox
