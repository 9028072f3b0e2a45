#include "deploy_vrx/deploy_vrx_workflow.hpp"

#include "azure/az_commands.hpp"
#include "azure/az_settings.hpp"
#include "azure/azure_cli.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/managed_domain.hpp"
#include "azure/next_steps.hpp"
#include "azure/resource_groups.hpp"
#include "azure/tsv_lines.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "management/directory_entries.hpp"
#include "management/management_session.hpp"
#include "management/sign_in_hint.hpp"
#include "vrx/request.hpp"
#include "vrx/vrx.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <utility>
#include <vector>

namespace quenda {

namespace {

constexpr const char* DomainNameKey = "DOMAIN_NAME";

using Failure = std::unexpected<EarlyEnd>;

// A step cut short by an interrupt fails in its own words (a stopped child, "an empty response
// is received"); the interrupt is what the user needs to hear.
[[nodiscard]] Failure fatal(EarlyEnd::Logger logger, const Error& error) {
    if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Main);
    return Failure(EarlyEnd{.logger = logger, .message = error.Text()});
}
[[nodiscard]] Failure mainFatal(const Error& error) { return fatal(EarlyEnd::Logger::Main, error); }
[[nodiscard]] Failure plainFatal(const Error& error) { return fatal(EarlyEnd::Logger::Plain, error); }

// The server creates with 201; any other answer's body is its explanation.
[[nodiscard]] Result<> requireCreated(http::Exchange exchange) {
    http::Response response = TRY(vrx::ResponseOf(std::move(exchange)));
    if (response.status != 201) return Fail(std::move(response.body));
    return {};
}

// Before the fatal line, as az's dialect hint is; after an interrupt there is nothing to explain.
void printHint(const std::string& hint) {
    if (!InterruptRequested()) PlainLoggerInstance().Print(hint);
}

// The fatal lines of a look-up in a place where nothing exists yet are az's own words, which do
// not say that deploy-azure makes that place.
void suggestDeployAzure(const std::string& whatIsMissing) {
    printHint(fmt::format("hint: {}: {}; quenda status shows the domain", whatIsMissing, DeployAzureFirstAdvice));
}

[[nodiscard]] std::string href(const vrx::StringMap& element) {
    auto it = element.find("href");
    return it == element.end() ? std::string() : it->second;
}

}  // namespace

std::string getBaseOn(std::string_view domainName) {
    std::string baseDn;
    for (size_t start = 0;;) {
        size_t dot = domainName.find('.', start);
        if (start > 0) baseDn += ',';
        baseDn += "DC=";
        baseDn += domainName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return baseDn;
}

Result<std::string> GetLDAPExternalIpAddress() {
    ConfigStore& store = ConfigStoreInstance();
    const std::string group = store.GetString("RESOURCE_GROUP");
    const std::string domainName = store.GetString(DomainNameKey);
    auto id = ExecuteCmd(DomainServicesIdLookupArgs(group, domainName));
    if (!id) {
        if (NamesMissingResourceGroup(id.error().Text())) suggestDeployAzure("there is no resource group " + group);
        return Fail(Error::Wrap("Failed in getting the domainServices id", std::move(id).error()));
    }
    // Names are not unique across what az lists: two ids run together would go to --ids as one.
    if (std::vector<std::string> ids = TsvLines(*id); ids.size() > 1) {
        return Fail(Error::Wrap("Failed in getting the domainServices id",
                                Error::Plain(fmt::format("{} managed domains are named {} in resource group {}: {}",
                                                         ids.size(), domainName, group, fmt::join(ids, ", ")))));
    }
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const std::string domainId(TrimUnicodeSpace(*id));
    auto address = ExecuteCmd(SecureLdapAddressLookupArgs(dialect, domainId));
    // No id is no domain; the look-up of an empty id then fails, or finds nothing, in az's words.
    if (domainId.empty() && (!address || TrimUnicodeSpace(*address).empty())) {
        suggestDeployAzure(NoManagedDomainText(domainName, group));
    }
    if (!address) return Fail(Error::Wrap("Failed in getting the LDAP ip address", std::move(address).error()));
    return address;
}

Result<std::string> GetDisplayName(const std::string& userName) {
    std::string output = TRY(ExecuteCmd(UserDisplayNameLookupArgs(userName)));
    return std::string(TrimUnicodeSpace(output));
}

namespace {

// An entry's address as a line shows it: an empty one would vanish from the sentence.
[[nodiscard]] std::string shownAddress(const std::string& address) {
    return address.empty() ? std::string("no address") : address;
}

// The client has no request that changes an entry: one that differs is the administrator's to
// mend on the management server, with what the line names.
constexpr const char* NotChanged = "quenda does not change entries on the management server";

// Whether the Active Directory server entry a run would create exists already, and if it
// points at the managed domain: then it is used as it is, and nothing is sent.
[[nodiscard]] Result<bool> reuseDirectory(const vrx::Vrx& session, const std::string& domainName,
                                          const std::string& address) {
    auto entry = session.FindExternalActiveDirectory(domainName);
    if (!entry) {
        if (vrx::IsNotFound(entry.error())) return false;
        return Fail(std::move(entry).error());
    }
    const std::string named = fmt::format("An external active directory server with name '{}' exists already", domainName);
    auto entryAddress = session.ActiveDirectoryServerAddress(href(*entry));
    if (!entryAddress) return Fail(Error::Wrap(named + ", but its address cannot be read", std::move(entryAddress).error()));
    if (*entryAddress != address) {
        return Fail(fmt::format("{} and points at {}, not at the managed domain's secure-LDAP address {}; {}: set its "
                                "address to {} there, or remove it, and run deploy-vrx again",
                                named, shownAddress(*entryAddress), address, NotChanged, address));
    }
    MainLoggerInstance().Infof("{} and points at {}: it is used as it is", named, address);
    return true;
}

}  // namespace

Result<> createAD() {
    ConfigStore& store = ConfigStoreInstance();
    const std::string domainName = store.GetString(DomainNameKey);
    if (domainName.empty()) {
        return Fail("DOMAIN_NAME field is empty in the file. Please add your azure domain name to the config file");
    }
    const std::string baseDn = getBaseOn(domainName);
    const std::string address(TrimUnicodeSpace(TRY(GetLDAPExternalIpAddress())));
    // az prints nothing and exits 0 for a member the domain does not have: an entry with an
    // empty address would be made and the run reported as a success.
    if (address.empty()) {
        // Nothing has been sent yet; the session this run opened is not left open on the server.
        (void)vrx::VrxInstance().Logout();
        return Fail(fmt::format(
            "the managed domain {} has no secure-LDAP address yet: secure LDAP with external access is not enabled on "
            "it, or the domain is not ready (that takes 30 minutes or more after deploy-azure); nothing was created "
            "on the management server",
            domainName));
    }
    // Looked up before anything is created: the server would refuse a second entry of the name,
    // and a re-run after a failure later on needs the entry it made.
    if (TRY(reuseDirectory(vrx::VrxInstance(), domainName, address))) return {};
    const std::string displayName = TRY(GetDisplayName(store.GetString("AZURE_ADMIN_LOGIN_NAME")));

    vrx::ActiveDirectoryLDAPS record;
    record.Address = address;
    record.BaseDn = baseDn;
    // Read now: the Azure sign-in may have stored a password typed at its prompt.
    record.BindPassword = store.GetString("AZURE_ADMIN_LOGIN_PASSWORD");
    record.BindUserId = fmt::format("CN={},OU=AADDC Users,{}", displayName, baseDn);
    record.Name = store.GetString(DomainNameKey);
    record.Protocol = "ldaps";
    record.Port = 636;
    record.Timeout = 10;
    record.Retries = 2;
    record.AuthPort = 1812;
    record.GroupObjectClass =
        std::vector<std::string>{"qxgroup", "organizationalUnit", "organization", "groupOfNames", "group", "country"};
    record.PageSize = 1000;
    record.UserObjectClass = std::vector<std::string>{"qxuser", "person", "organizationalPerson", "inetOrgPerson"};
    TRY(requireCreated(vrx::VrxInstance().CreateActiveDirectoryLdap(record)));
    MainLoggerInstance().Infof("An external active directory server with name '{}' is been created", domainName);
    return {};
}

Result<> createExternalUser() {
    ConfigStore& store = ConfigStoreInstance();
    vrx::Vrx& session = vrx::VrxInstance();
    const std::string domainName = store.GetString(DomainNameKey);
    const vrx::StringMap ldapService = TRY(session.FindExternalLdap());
    const vrx::StringMap directory = TRY(session.FindExternalActiveDirectory(domainName));

    if (auto existing = session.ExternalLdapDomain(domainName)) {
        const std::string named =
            fmt::format("An external Users Authentication directory server with name '{}' exists already", domainName);
        auto domain = session.ExternalLdapDomainAt(href(*existing));
        if (!domain) return Fail(Error::Wrap(named + ", but it cannot be read", std::move(domain).error()));
        const auto differences = UserDomainDifferences(*domain, href(ldapService), href(directory));
        if (!differences.empty()) {
            return Fail(fmt::format("{} but {}; {}: mend it there, or remove it, and run deploy-vrx again", named,
                                    JoinedDifferences(differences), NotChanged));
        }
        MainLoggerInstance().Infof("{} and authenticates against the active directory server '{}': it is used as it is",
                                   named, domainName);
        return {};
    } else if (!vrx::IsNotFound(existing.error())) {
        return Fail(std::move(existing).error());
    }

    vrx::ExternalLDAPUser record;
    record.AuthMethod = href(ldapService);
    record.IsDefault = true;
    record.LdapServer = std::vector<std::string>{href(directory)};
    record.Name = domainName;
    record.ReadOnly = false;
    record.System = false;
    TRY(requireCreated(session.CreateLdapExternalUser(record)));
    MainLoggerInstance().Infof("An external Users Authentication directory server with name '{}' is been created",
                               domainName);
    return {};
}

WorkflowEnd RunDeployVrx() {
    auto scheme = ConfigureManagementClient();
    if (!scheme) return plainFatal(scheme.error());

    AzureCLI& azure = AzureCLIInstance();
    if (auto signedIn = azure.Login(); !signedIn) return mainFatal(signedIn.error());
    // The directory entry binds as the administrator, which a session sign-in did not ask for.
    if (auto password = azure.EnsurePassword(); !password) return mainFatal(password.error());

    vrx::Vrx& session = vrx::VrxInstance();
    session = ManagementSession(std::move(*scheme));

    if (auto signedIn = session.Login(); !signedIn) {
        if (auto hint = SignInHint(signedIn.error(), ManagementServerAddress(session))) printHint(*hint);
        return plainFatal(signedIn.error());
    }
    // Checked before the first request that carries the cookie or the bind password.
    if (auto plain = session.PlainHttpEntryPoint()) {
        return plainFatal(Error::Plain(
            fmt::format("the management server lists its entry point \"{}\" as \"{}\": under VRX.SCHEME=https "
                        "nothing is sent over plain http",
                        plain->Relation, plain->Url)));
    }

    if (auto created = createAD(); !created) return mainFatal(created.error());
    if (auto created = createExternalUser(); !created) return mainFatal(created.error());

    if (auto signedOut = azure.Logout(); !signedOut) {
        if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Main);
        MainLoggerInstance().Error(signedOut.error().Text());
    }
    if (auto signedOut = session.Logout(); !signedOut) return plainFatal(signedOut.error());
    return {};
}

}  // namespace quenda
