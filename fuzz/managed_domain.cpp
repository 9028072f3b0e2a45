// The managed domain's JSON as status and renew-cert read it. No exception escapes; a refusal
// says it is the managed domain's; what is read came from a JSON object, and written back in
// Azure's shape it reads the same (its certificate's end the same instant, a severity written as
// a number read as its text), with the address taken from the first replica set before the old
// member.

#include "fuzz_target.hpp"
#include "utc_text.hpp"

#include "azure/managed_domain.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace {

using nlohmann::json;

const char* enabledText(bool enabled) { return enabled ? "Enabled" : "Disabled"; }

json azureShape(const quenda::ManagedDomain& domain) {
    json replicaSets = json::array();
    for (const auto& set : domain.replicaSets) {
        json monitors = json::array();
        for (const auto& monitor : set.healthMonitors) {
            monitors.push_back({{"id", monitor.id}, {"name", monitor.name}, {"details", monitor.details}});
        }
        json alerts = json::array();
        for (const auto& alert : set.healthAlerts) {
            alerts.push_back({{"id", alert.id},
                              {"name", alert.name},
                              {"issue", alert.issue},
                              {"severity", alert.severity},
                              {"resolutionUri", alert.resolutionUri}});
        }
        replicaSets.push_back({{"location", set.location},
                               {"serviceStatus", set.serviceStatus},
                               {"domainControllerIpAddress", set.domainControllerIpAddresses},
                               {"externalAccessIpAddress", set.externalAccessIpAddress},
                               {"healthMonitors", monitors},
                               {"healthAlerts", alerts}});
    }
    const quenda::DomainSecureLdap& ldaps = domain.secureLdap;
    json settings = {{"ldaps", enabledText(ldaps.enabled)},
                     {"externalAccess", enabledText(ldaps.externalAccess)},
                     {"certificateThumbprint", ldaps.certificateThumbprint},
                     {"externalAccessIpAddress", ldaps.legacyExternalAccessIpAddress}};
    if (ldaps.certificateNotAfter) settings["certificateNotAfter"] = quenda::fuzz::UtcText(*ldaps.certificateNotAfter);
    return {{"id", domain.id},
            {"properties",
             {{"domainName", domain.domainName},
              {"provisioningState", domain.provisioningState},
              {"replicaSets", replicaSets},
              {"ldapsSettings", settings}}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    using fuzz::Require;
    const std::string_view resource = fuzz::AsText(data, size);
    Result<ManagedDomain> domain = Fail("not read");
    try {
        domain = ParseManagedDomain(resource);
    } catch (...) {
        Require(false, "no exception escapes");
    }
    if (!domain) {
        Require(domain.error().Text().starts_with("the managed domain's "), "a refusal says it is the managed domain's");
        return 0;
    }
    Require(json::parse(resource, nullptr, false).is_object(), "a domain comes from a JSON object");

    const std::string& first = domain->replicaSets.empty() ? std::string() : domain->replicaSets.front().externalAccessIpAddress;
    Require(domain->SecureLdapAddress() == (first.empty() ? domain->secureLdap.legacyExternalAccessIpAddress : first),
            "the first replica set's address before the old member");

    const json written = azureShape(*domain);
    const auto again = ParseManagedDomain(written.dump());
    Require(again.has_value(), "written back in Azure's shape, it is read");
    Require(azureShape(*again) == written, "written back in Azure's shape, it reads the same");
    return 0;
}
