#include "check/management_checks.hpp"

#include "config/config_store.hpp"
#include "deploy_vrx/management_session.hpp"
#include "deploy_vrx/sign_in_hint.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"

namespace quenda {
namespace {

constexpr const char* ServerCheck = "management server";
constexpr const char* LdapServiceCheck = "LDAP Authentication";
constexpr const char* EntriesCheck = "management server entries";
// The relations the looks below send the sign-in cookie to.
constexpr auto LookedAt = {"authentication_service", "active_directory_server", "external_ldap_user_domain",
                           "logout"};

[[nodiscard]] std::string serverAddress(const vrx::Vrx& session) {
    return JsonQuote(session.Hostname + ":" + session.Port);
}

[[nodiscard]] CheckResult ldapServiceCheck(const vrx::Vrx& session) {
    auto service = session.FindExternalLdap();
    if (service) return CheckOk(LdapServiceCheck, "the management server offers it");
    if (IsNotFound(service.error())) {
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
        } else if (!IsNotFound(found.error())) {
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

bool IsNotFound(const Error& error) {
    return error.Text() == "no LDAP service found" || error.Text() == "no LDAP Domain found";
}

std::expected<vrx::Vrx, CheckResult> SignInManagementServer(const ConfigStore& config) {
    const std::string host(TrimUnicodeSpace(config.GetString("VRX.IP_ADDRESS")));
    if (host.empty()) {
        return std::unexpected(CheckFail("VRX.IP_ADDRESS", "is not set", "give the management server's address"));
    }
    auto scheme = ConfigureManagementClient();
    if (!scheme) return std::unexpected(CheckFail(ServerCheck, scheme.error().Text(), "fix VRX.SCHEME or VRX.CA_FILE"));
    vrx::Vrx session = ManagementSession(std::move(*scheme));
    if (auto signedIn = session.Login(); !signedIn) {
        auto hint = SignInHint(signedIn.error());
        return std::unexpected(CheckFail(ServerCheck, "signing in at " + serverAddress(session) + " failed: " +
                                                          signedIn.error().Text(),
                                         hint ? *hint : "check VRX.IP_ADDRESS, VRX.PORT and VRX.KEY"));
    }
    return session;
}

std::optional<CheckResult> SignOutManagementServer(vrx::Vrx& session) {
    if (auto signedOut = session.Logout(); !signedOut) {
        return CheckWarn(ServerCheck, "signing out failed: " + signedOut.error().Text(),
                         "the session ends on its own on the server");
    }
    return std::nullopt;
}

std::vector<CheckResult> RunManagementChecks(const ConfigStore& config) {
    auto session = SignInManagementServer(config);
    if (!session) return {session.error()};
    std::vector<CheckResult> results = {CheckOk(ServerCheck, "answers at " + serverAddress(*session) + " and takes VRX.KEY")};
    if (auto plain = session->plainHttpEntryPoint(LookedAt)) {
        results.push_back(CheckFail(ServerCheck, "lists its entry point " + JsonQuote(*plain) + " with plain http",
                                    "under VRX.SCHEME=https nothing is sent over plain http: fix the server's address"));
        return results;
    }
    results.push_back(ldapServiceCheck(*session));
    results.push_back(entriesCheck(*session, std::string(TrimUnicodeSpace(config.GetString("DOMAIN_NAME")))));
    if (auto signedOut = SignOutManagementServer(*session)) results.push_back(std::move(*signedOut));
    return results;
}

}  // namespace quenda
