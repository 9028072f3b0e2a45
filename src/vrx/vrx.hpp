#pragma once
// The client's handle on one management server: its address and access key, the sign-in cookie
// and the entry points (resource URLs by relation name), with the operations on its resources.

#include "base/error.hpp"
#include "http/http_client.hpp"
#include "vrx/response_map.hpp"
#include "vrx/structs.hpp"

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

// A plain record owning its fields; not guarded, one thread uses it at a time. Every signed-in
// operation looks its URL up in EntryPoints (an absent relation gives an empty URL, which fails
// when sent) and sends the cookie in a "Cookie" header, empty or not.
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
    // A GET of url with the sign-in cookie; the response whatever its status.
    [[nodiscard]] Result<http::Response> GetHttp(const std::string& url) const;
    [[nodiscard]] Result<> loadEntryPoints();

    // Directory-server resources.
    [[nodiscard]] Result<StringMap> FindExternalLdap() const;
    [[nodiscard]] Result<StringMap> FindExternalActiveDirectory(const std::string& domainName) const;
    [[nodiscard]] Result<StringMap> ExternalLdapDomain(const std::string& domainName) const;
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
    // Under https, the first of relations whose entry point the server lists with plain http (a
    // server behind a TLS-terminating proxy may): the cookie sent there would cross in clear
    // text. None under http, and when every one is https or absent.
    [[nodiscard]] std::optional<std::string> plainHttpEntryPoint(std::initializer_list<const char*> relations) const;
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
