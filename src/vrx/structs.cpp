#include "vrx/structs.hpp"

#include "base/json_text.hpp"

namespace quenda::vrx {

namespace {

std::string permissionsJson(const std::optional<PermissionMap>& permissions) {
    return JsonMap(permissions, [](const std::optional<std::vector<Permission>>& grants) {
        return JsonList(grants, [](const Permission& p) { return ToJson(p); });
    });
}

// The members that the account records share, in the order both write them first.
template <class Account>
Result<void> writeAccountMembers(JsonObjectWriter& writer, const Account& r) {
    auto comment = TRY(JsonFreeValue(r.Comment));
    writer.String("name", r.Name)
        .Bool("enabled", r.Enabled)
        .Bool("allow_sudo", r.AllowSudo)
        .Bool("console_superuser", r.ConsoleSuperuser)
        .Bool("allowed_to_login_in_shared", r.AllowedToLoginInShared)
        .Raw("engine_target", JsonStringList(r.EngineTarget))
        .Bool("local_admin", r.LocalAdmin)
        .Bool("superuser", r.Superuser)
        .Bool("can_use_api", r.CanUseApi)
        .Raw("comment", comment)
        .String("auth_method", r.AuthMethod)
        .String("ldap_user", r.LdapUser);
    return {};
}

}  // namespace

std::string ToJson(const ActiveDirectoryLDAPS& r) {
    return JsonObjectWriter()
        .String("address", r.Address)
        .String("base_dn", r.BaseDn)
        .String("bind_password", r.BindPassword)
        .String("bind_user_id", r.BindUserId)
        .String("name", r.Name)
        .String("protocol", r.Protocol)
        .Int("port", r.Port)
        .Int("timeout", r.Timeout)
        .Int("retries", r.Retries)
        .Int("auth_port", r.AuthPort)
        .String("client_cert_based_user_search", r.ClientCertBasedUserSearch)
        .Raw("group_object_class", JsonStringList(r.GroupObjectClass))
        .Int("page_size", r.PageSize)
        .Raw("user_object_class", JsonStringList(r.UserObjectClass))
        .Finish();
}

std::string ToJson(const ExternalLDAPUser& r) {
    return JsonObjectWriter()
        .String("auth_method", r.AuthMethod)
        .Bool("isdefault", r.IsDefault)
        .Raw("ldap_server", JsonStringList(r.LdapServer))
        .String("name", r.Name)
        .Bool("read_only", r.ReadOnly)
        .Bool("system", r.System)
        .Finish();
}

std::string ToJson(const Permission& r) {
    return JsonObjectWriter()
        .String("granted_domain_ref", r.GrantedDomainRef)
        .Raw("granted_elements", JsonStringList(r.GrantedElements))
        .String("role_ref", r.RoleRef)
        .Finish();
}

Result<std::string> ToJson(const UserCreation& r) {
    JsonObjectWriter writer;
    TRY(writeAccountMembers(writer, r));
    return writer
        .Raw("permissions", permissionsJson(r.Permissions))
        .Finish();
}

Result<std::string> ToJson(const UserData& r) {
    JsonObjectWriter writer;
    TRY(writeAccountMembers(writer, r));
    return writer
        .Bool("is_user_locked", r.IsUserLocked)
        .Int("key", r.Key)
        .Raw("permissions", permissionsJson(r.Permissions))
        .Bool("read_only", r.ReadOnly)
        .Bool("system", r.System)
        .Int("system_key", r.SystemKey)
        .Finish();
}

Decoded<LDAPUser> DecodeLDAPUser(std::string_view text) {
    Decoded<LDAPUser> out;
    auto parsed = ParseOrderedJson(text);
    if (!parsed) {
        out.Failure = std::move(parsed).error();
        return out;
    }
    auto& u = out.Value;
    out.Failure = RecordReader()
                      .Int("days_left", u.DaysLeft)
                      .String("display_name", u.DisplayName)
                      .Int("key", u.Key)
                      .StringMapList("link", u.Link)
                      .String("name", u.Name)
                      .Bool("ready_only", u.ReadyOnly)
                      .Bool("system", u.System)
                      .String("unique_id", u.UniqueId)
                      .Fill(*parsed);
    return out;
}

Decoded<ExternalLDAPUser> DecodeExternalLDAPUser(std::string_view text) {
    Decoded<ExternalLDAPUser> out;
    auto parsed = ParseOrderedJson(text);
    if (!parsed) {
        out.Failure = std::move(parsed).error();
        return out;
    }
    auto& d = out.Value;
    out.Failure = RecordReader()
                      .String("auth_method", d.AuthMethod)
                      .Bool("isdefault", d.IsDefault)
                      .Custom("ldap_server",
                              [&d](const nlohmann::ordered_json& v) -> std::optional<Error> {
                                  if (!v.is_array()) return JsonTypeError("ldap_server", v, "a list");
                                  auto& servers = d.LdapServer.emplace();
                                  for (const auto& server : v) {
                                      if (!server.is_string()) {
                                          return JsonTypeError("ldap_server", server, "a list of strings");
                                      }
                                      servers.push_back(server.get<std::string>());
                                  }
                                  return std::nullopt;
                              })
                      .String("name", d.Name)
                      .Bool("read_only", d.ReadOnly)
                      .Bool("system", d.System)
                      .Fill(*parsed);
    return out;
}

Decoded<entryPointStore> DecodeEntryPointStore(std::string_view text) {
    Decoded<entryPointStore> out;
    auto parsed = ParseFirstJsonValue(text);
    if (!parsed) {
        out.Failure = std::move(parsed).error();
        return out;
    }
    auto& list = out.Value.EntryPoint;
    out.Failure =
        RecordReader()
            .Custom("entry_point",
                    [&list](const nlohmann::ordered_json& v) -> std::optional<Error> {
                        if (!v.is_array()) return JsonTypeError("entry_point", v, "a list");
                        std::optional<Error> first;
                        list.clear();
                        for (const auto& element : v) {
                            auto& entry = list.emplace_back();
                            auto error = RecordReader().String("rel", entry.Rel).String("href", entry.Href).Fill(element);
                            if (error && !first) first = std::move(error);
                        }
                        return first;
                    })
            .Fill(*parsed);
    return out;
}

}  // namespace quenda::vrx
