#pragma once
// The records exchanged with the management server and their JSON forms. Bodies that the client
// sends are written with every member, in field order; answers are read by the rules of
// json_rules.hpp.

#include "base/error.hpp"
#include "vrx/json_rules.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenda::vrx {

// An Active Directory server entry, as created.
struct ActiveDirectoryLDAPS {
    std::string Address;
    std::string BaseDn;
    std::string BindPassword;
    std::string BindUserId;
    std::string Name;
    std::string Protocol;
    std::int64_t Port = 0;
    std::int64_t Timeout = 0;
    std::int64_t Retries = 0;
    std::int64_t AuthPort = 0;
    std::string ClientCertBasedUserSearch;
    std::optional<std::vector<std::string>> GroupObjectClass;
    std::int64_t PageSize = 0;
    std::optional<std::vector<std::string>> UserObjectClass;
};

// An external LDAP user domain, as created.
struct ExternalLDAPUser {
    std::string AuthMethod;
    bool IsDefault = false;
    std::optional<std::vector<std::string>> LdapServer;
    std::string Name;
    bool ReadOnly = false;
    bool System = false;
};

// One grant of an administrator account.
struct Permission {
    std::string GrantedDomainRef;
    std::optional<std::vector<std::string>> GrantedElements;
    std::string RoleRef;
};

using PermissionMap = std::map<std::string, std::optional<std::vector<Permission>>>;

// The body that creates an administrator account.
struct UserCreation {
    std::string Name;
    bool Enabled = false;
    bool AllowSudo = false;
    bool ConsoleSuperuser = false;
    bool AllowedToLoginInShared = false;
    std::optional<std::vector<std::string>> EngineTarget;
    bool LocalAdmin = false;
    bool Superuser = false;
    bool CanUseApi = false;
    std::optional<nlohmann::json> Comment;  // any JSON value
    std::string AuthMethod;
    std::string LdapUser;
    std::optional<PermissionMap> Permissions;
};

// The body that updates an administrator account; Key is its number on the server.
struct UserData {
    std::string Name;
    bool Enabled = false;
    bool AllowSudo = false;
    bool ConsoleSuperuser = false;
    bool AllowedToLoginInShared = false;
    std::optional<std::vector<std::string>> EngineTarget;
    bool LocalAdmin = false;
    bool Superuser = false;
    bool CanUseApi = false;
    std::optional<nlohmann::json> Comment;
    std::string AuthMethod;
    std::string LdapUser;
    bool IsUserLocked = false;
    std::int64_t Key = 0;
    std::optional<PermissionMap> Permissions;
    bool ReadOnly = false;
    bool System = false;
    std::int64_t SystemKey = 0;
};

// One external LDAP user as the server describes it. The flag is read from ready_only.
struct LDAPUser {
    std::int64_t DaysLeft = 0;
    std::string DisplayName;
    std::int64_t Key = 0;
    std::vector<std::map<std::string, std::string>> Link;
    std::string Name;
    bool ReadyOnly = false;
    bool System = false;
    std::string UniqueId;
};

struct entryPoint {
    std::string Rel;
    std::string Href;
};

// The server's entry-point document.
struct entryPointStore {
    std::vector<entryPoint> EntryPoint;
};

[[nodiscard]] std::string ToJson(const ActiveDirectoryLDAPS& record);
[[nodiscard]] std::string ToJson(const ExternalLDAPUser& record);
[[nodiscard]] std::string ToJson(const Permission& record);
// These fail only on a comment that JSON cannot express.
[[nodiscard]] Result<std::string> ToJson(const UserCreation& record);
[[nodiscard]] Result<std::string> ToJson(const UserData& record);

// The record and the first error met; a text that is not JSON fills nothing. Only white space
// may follow the value.
[[nodiscard]] Decoded<LDAPUser> DecodeLDAPUser(std::string_view text);
// The same for an external LDAP user domain as the server answers for it: the members of its
// creation body, others ignored; an ldap_server that is null or absent leaves LdapServer none.
[[nodiscard]] Decoded<ExternalLDAPUser> DecodeExternalLDAPUser(std::string_view text);
// Reads only the first JSON value of the text.
[[nodiscard]] Decoded<entryPointStore> DecodeEntryPointStore(std::string_view text);

}  // namespace quenda::vrx
