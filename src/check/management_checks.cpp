#include "check/management_checks.hpp"

#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "management/management_session.hpp"
#include "management/management_sign_in.hpp"

namespace quenda {
namespace {

constexpr const char* LdapServiceCheck = "LDAP Authentication";
constexpr const char* EntriesCheck = "management server entries";

[[nodiscard]] CheckResult ldapServiceCheck(const vrx::Vrx& session) {
    auto service = session.FindExternalLdap();
    if (service) return CheckOk(LdapServiceCheck, "the management server offers it");
    if (vrx::IsNotFound(service.error())) {
        return CheckFail(LdapServiceCheck, "the management server has no such authentication service",
                         "enable LDAP authentication on the management server: deploy-vrx binds to it");
    }
    return CheckFail(LdapServiceCheck, "cannot be looked up: " + service.error().Text(), "look at the management server");
}

// deploy-vrx makes an Active Directory server entry and an external LDAP user domain, both named
// after the domain; the server refuses a second one of a name with "already exists".
[[nodiscard]] CheckResult entriesCheck(const vrx::Vrx& session, const std::string& domain) {
    std::vector<std::string> existing;
    for (auto [kind, found] : {std::pair{"an Active Directory server", session.FindExternalActiveDirectory(domain)},
                               std::pair{"an external LDAP user domain", session.ExternalLdapDomain(domain)}}) {
        if (found) {
            existing.emplace_back(kind);
        } else if (!vrx::IsNotFound(found.error())) {
            return CheckFail(EntriesCheck, "cannot be looked up: " + found.error().Text(), "look at the management server");
        }
    }
    if (existing.empty()) return CheckOk(EntriesCheck, "none is named " + JsonQuote(domain) + " yet");
    std::string list;
    for (const std::string& kind : existing) list += (list.empty() ? "" : " and ") + kind;
    const char* verb = existing.size() == 1 ? " exists" : " exist";
    return CheckWarn(EntriesCheck, list + " named " + JsonQuote(domain) + verb + " already",
                     "deploy-vrx would be refused with \"already exists\": remove them on the management server first");
}

}  // namespace

std::vector<CheckResult> RunManagementChecks(const ConfigStore& config) {
    auto session = SignInManagementServer(config);
    if (!session) return {session.error()};
    std::vector<CheckResult> results = {CheckOk(ManagementServerCheck, "answers at " + ManagementServerAddress(*session) + " and takes VRX.KEY")};
    if (auto plain = session->PlainHttpEntryPoint()) {
        results.push_back(CheckFail(ManagementServerCheck, "lists its entry point " + JsonQuote(plain->Relation) + " with plain http",
                                    "under VRX.SCHEME=https nothing is sent over plain http: fix the server's address"));
        return results;
    }
    results.push_back(ldapServiceCheck(*session));
    results.push_back(entriesCheck(*session, std::string(TrimUnicodeSpace(config.GetString("DOMAIN_NAME")))));
    if (auto signedOut = SignOutManagementServer(*session)) results.push_back(std::move(*signedOut));
    return results;
}

}  // namespace quenda
