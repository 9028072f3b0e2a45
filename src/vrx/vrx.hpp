#pragma once
// The client's handle on one management server: its address and access key, the sign-in cookie
// and the entry points (resource URLs by relation name), with the operations on its resources.

#include "base/error.hpp"
#include "http/http_client.hpp"
#include "vrx/response_map.hpp"
#include "vrx/structs.hpp"
#include "vrx/vrx_failure.hpp"

#include <array>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quenda::vrx {

// What an administrator creation gave: the answer's body and status, or the status 400 with the
// failure when no request was made.
struct AdminCreation {
    std::optional<std::string> Body;
    long Status = 400;
    std::optional<Error> Failure;
};

// An entry point that an https session would reach over plain http.
struct PlainEntryPoint {
    std::string Relation;
    std::string Url;
};

// The relations the directory operations and the sign-out send the cookie to, in the order
// PlainHttpEntryPoint reports them.
inline constexpr std::array<const char*, 4> GuardedRelations = {
    "active_directory_server", "authentication_service", "external_ldap_user_domain", "logout"};

// A plain record owning its fields; not guarded, one thread uses it at a time. Every signed-in
// operation looks its URL up in EntryPoints (an absent relation gives an empty URL, which fails
// when sent) and sends the cookie in a "Cookie" header, empty or not. Under https no operation
// sends anything to a plain-http URL (SendsInClear): it fails with VrxFailure::PlainHttpRefused.
struct Vrx {
    std::string APIVersion;
    std::string Hostname;
    std::string Port;
    std::string AccessKey;
    std::optional<std::map<std::string, std::string>> EntryPoints;
    bool SetCookie = false;
    // Scheme of the URLs built from the address fields: "http" or "https".
    std::string Scheme = "http";
    std::string cookie;  // name=value; a secret: never in an error text

    // Signs in and loads the entry points; success at once when already signed in. Without an
    // answer the error is "request timeout: an empty response is received " whatever the cause;
    // the exchange's error is its Cause(), not part of its text.
    [[nodiscard]] Result<> Login();
    // Signs out; success when not signed in, and when the server answers other than 204.
    [[nodiscard]] Result<> Logout();
    // A GET of url with the sign-in cookie; the response whatever its status. For the library's
    // operations: programs read through the named operations below.
    [[nodiscard]] Result<http::Response> GetHttp(const std::string& url) const;
    [[nodiscard]] Result<> loadEntryPoints();

    // Directory-server resources. A look-up by name fails with the code VrxFailure::NotFound
    // (IsNotFound) when the list holds no element of that name.
    [[nodiscard]] Result<StringMap> FindExternalLdap() const;
    [[nodiscard]] Result<StringMap> FindExternalActiveDirectory(const std::string& domainName) const;
    [[nodiscard]] Result<StringMap> ExternalLdapDomain(const std::string& domainName) const;
    // The address member of the Active Directory server entry at href (the href member of what
    // FindExternalActiveDirectory found), read with a GET that must answer 200 with a JSON object
    // whose address is a string. A plain-http href under https is refused before anything is sent.
    [[nodiscard]] Result<std::string> ActiveDirectoryServerAddress(const std::string& href) const;
    // The external LDAP user domain at href (the href member of what ExternalLdapDomain found),
    // read with a GET that must answer 200 with a JSON object of its members; refused as the
    // address read is for a plain-http href under https.
    [[nodiscard]] Result<ExternalLDAPUser> ExternalLdapDomainAt(const std::string& href) const;
    // The exchange as sent: a response (its status not examined), an error, or both when the
    // redirect limit was hit.
    [[nodiscard]] http::Exchange CreateActiveDirectoryLdap(const ActiveDirectoryLDAPS& record) const;
    [[nodiscard]] http::Exchange CreateLdapExternalUser(const ExternalLDAPUser& record) const;

    // Administrator accounts.
    [[nodiscard]] Result<std::string> GetAllAdmins() const;  // the list's body, undecoded
    [[nodiscard]] AdminCreation CreateAdmin(const UserCreation& user) const;
    [[nodiscard]] http::Exchange UpdateUser(const UserData& user) const;
    [[nodiscard]] http::Exchange DisableEnableUser(const std::string& userName, const std::string& userUrl) const;
    [[nodiscard]] Result<std::vector<StringMap>> FindAllGroups(const std::string& domainUrl) const;
    [[nodiscard]] Result<std::vector<StringMap>> FindAllUsers(const std::string& domainUrl) const;
    [[nodiscard]] Decoded<LDAPUser> ExternalAldapUser(const std::string& userUrl) const;

    // The URL of an entry point; empty when absent.
    [[nodiscard]] std::string entryPointUrl(const std::string& relation) const;
    // Whether a request to url would cross in clear text: an https session and a plain-http url
    // (a server behind a TLS-terminating proxy may list its resources so). Never under http, whose
    // requests cross in clear by choice; a url without a web scheme fails when sent in any case.
    [[nodiscard]] bool SendsInClear(std::string_view url) const;
    // The first of GuardedRelations whose entry point SendsInClear, with its URL: a workflow asks
    // before its first request, to refuse the server as a whole rather than fail an operation
    // midway. None under http, and when every one is https or absent.
    [[nodiscard]] std::optional<PlainEntryPoint> PlainHttpEntryPoint() const;
    // scheme://Hostname:Port/APIVersion; fails only on a scheme other than http and https.
    [[nodiscard]] Result<std::string> baseUrl() const;
};

// Whether a session can build its URLs with scheme: "http" or "https", in lower case.
[[nodiscard]] bool IsSessionScheme(std::string_view scheme);

// Checks, in this order: Hostname, Port and APIVersion not empty, then the scheme.
[[nodiscard]] Result<> validateVrxField(const Vrx& vrx);

// The process-wide session. Only the main thread uses it; a workflow replaces it by assignment.
[[nodiscard]] Vrx& VrxInstance();
void resetVrxInstanceForTest();

}  // namespace quenda::vrx
