#include "check/management_checks.hpp"

#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "management/directory_entries.hpp"
#include "management/management_session.hpp"
#include "management/management_sign_in.hpp"

namespace quenda {
namespace {

constexpr const char* LdapServiceCheck = "LDAP Authentication";
constexpr const char* EntriesCheck = "management server entries";

[[nodiscard]] std::string hrefOf(const vrx::StringMap& element) {
    auto it = element.find("href");
    return it == element.end() ? std::string() : it->second;
}

[[nodiscard]] CheckResult ldapServiceCheck(const Result<vrx::StringMap>& service) {
    if (service) return CheckOk(LdapServiceCheck, "the management server offers it");
    if (vrx::IsNotFound(service.error())) {
        return CheckFail(LdapServiceCheck, "the management server has no such authentication service",
                         "enable LDAP authentication on the management server: deploy-vrx binds to it");
    }
    return CheckFail(LdapServiceCheck, "cannot be looked up: " + service.error().Text(), "look at the management server");
}

[[nodiscard]] CheckResult cannotRead(const Error& error) {
    return CheckFail(EntriesCheck, "cannot be read: " + error.Text(), "look at the management server");
}

// deploy-vrx makes an Active Directory server entry and an external LDAP user domain, both named
// after the domain, and on a re-run uses those it made as they are. What it would stop at is a
// FAIL when the server alone shows it: an entry without an address, a user domain that is not
// bound to the entry. Whether the entry's address is the managed domain's is Azure's to say,
// which check does not ask (that takes az's look-ups and a session): an entry is a warning that
// names its address, for status to compare. ldapService is empty when the server has none.
[[nodiscard]] CheckResult entriesCheck(const vrx::Vrx& session, const std::string& domain,
                                       const std::string& ldapService) {
    auto directory = session.FindExternalActiveDirectory(domain);
    auto userDomain = session.ExternalLdapDomain(domain);
    for (const auto* found : {&directory, &userDomain}) {
        if (!*found && !vrx::IsNotFound(found->error())) {
            return CheckFail(EntriesCheck, "cannot be looked up: " + found->error().Text(), "look at the management server");
        }
    }
    const std::string named = " named " + JsonQuote(domain);
    if (!directory && !userDomain) return CheckOk(EntriesCheck, "none is" + named + " yet");
    const char* stops = "deploy-vrx would stop there, as quenda does not change entries: mend or remove it on the "
                        "management server";

    std::string address;
    if (directory) {
        auto read = session.ActiveDirectoryServerAddress(hrefOf(*directory));
        if (!read) return cannotRead(read.error());
        address = *read;
        if (address.empty()) {
            return CheckFail(EntriesCheck, "the Active Directory server" + named + " has no address", stops);
        }
    }
    if (userDomain) {
        auto read = session.ExternalLdapDomainAt(hrefOf(*userDomain));
        if (!read) return cannotRead(read.error());
        if (!directory) {
            return CheckFail(EntriesCheck,
                             "an external LDAP user domain" + named + " exists without an Active Directory server of "
                             "that name",
                             "deploy-vrx would make the server and then stop at this domain, which is not bound to "
                             "it: remove the domain on the management server");
        }
        // Without the service its own line FAILs; the binding is judged once it is there.
        const auto differences = ldapService.empty() ? std::vector<std::string>{}
                                                     : UserDomainDifferences(*read, ldapService, hrefOf(*directory));
        if (!differences.empty()) {
            return CheckFail(EntriesCheck, "the external LDAP user domain" + named + " " + JoinedDifferences(differences),
                             stops);
        }
    }
    std::string which = "an Active Directory server" + named + " at " + address + " exists already";
    if (userDomain) {
        which = "an Active Directory server at " + address + " and an external LDAP user domain" +
                (ldapService.empty() ? "" : " bound to it") + ", both" + named + ", exist already";
    }
    return CheckWarn(EntriesCheck, which,
                     "deploy-vrx uses them as they are if " + address +
                         " is the managed domain's secure-LDAP address, and stops otherwise; check does not ask "
                         "Azure for it: quenda status compares the two");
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
    const auto service = session->FindExternalLdap();
    results.push_back(ldapServiceCheck(service));
    results.push_back(entriesCheck(*session, std::string(TrimUnicodeSpace(config.GetString("DOMAIN_NAME"))),
                                   service ? hrefOf(*service) : std::string()));
    if (auto signedOut = SignOutManagementServer(*session)) results.push_back(std::move(*signedOut));
    return results;
}

}  // namespace quenda
