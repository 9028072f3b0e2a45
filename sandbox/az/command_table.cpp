#include "az/command_table.hpp"

#include "az/access_roles.hpp"
#include "az/cli_config.hpp"
#include "az/graph_rest.hpp"
#include "az/identity_objects.hpp"
#include "az/odata_filter.hpp"
#include "az/resource_providers.hpp"
#include "az/resources.hpp"
#include "az/secure_ldap_upload.hpp"
#include "az/sign_in.hpp"

#include <algorithm>

namespace quenda::sandbox {

namespace {

// The three deployment commands, in the deprecated `group deployment` words or the current
// `deployment group` ones, which the releases of both dialects accept.
std::vector<Command> deploymentCommands(bool deprecatedGroup) {
    const std::vector<FlagSpec> lookUpFlags = {{"--resource-group", "-g", 1}, {"--name", "-n", 1}};
    auto words = [&](std::vector<std::string> deprecated, std::vector<std::string> current) {
        return deprecatedGroup ? deprecated : current;
    };
    return {
        {.words = words({"group", "deployment", "create"}, {"deployment", "group", "create"}),
         .row = "deployment-create",
         .flags = {{"--resource-group", "-g", 1},
                   {"--template-file", "-f", 1},
                   {"--parameters", "-p", -1},
                   {"--no-wait", "", 0},
                   {"--name", "-n", 1}},
         .required = {"--resource-group", "--template-file"},
         .handler = DeploymentCreate,
         .changesTenant = true,
         .deprecatedGroup = deprecatedGroup},
        // Each look at a running deployment counts, so a look changes the tenant.
        {.words = words({"group", "deployment", "operation", "list"}, {"deployment", "operation", "group", "list"}),
         .row = "deployment-operation-list",
         .flags = lookUpFlags,
         .required = {"--resource-group", "--name"},
         .handler = DeploymentOperationList,
         .changesTenant = true,
         .deprecatedGroup = deprecatedGroup},
        {.words = words({"group", "deployment", "show"}, {"deployment", "group", "show"}),
         .row = "deployment-show",
         .flags = lookUpFlags,
         .required = {"--resource-group", "--name"},
         .handler = DeploymentShow,
         .deprecatedGroup = deprecatedGroup},
    };
}

std::vector<Command> makeCommands() {
    std::vector<Command> list = {
        // ---- sign-in ----
        {.words = {"login"},
         .row = "sign-in",
         .flags = {{"--username", "-u", 1}, {"--password", "-p", 1}, {"--tenant", "-t", 1},
                   {"--allow-no-subscriptions", "", 0}},
         .required = {"--username", "--password"},
         .handler = Login,
         .needsAccount = false,
         .changesTenant = true},
        {.words = {"logout"},
         .row = "sign-out",
         .flags = {{"--username", "", 1}},
         .handler = Logout,
         .needsAccount = false,
         .changesTenant = true},
        {.words = {"account", "show"}, .row = "account-show", .handler = AccountShow},
        {.words = {"account", "list"},
         .row = "account-list",
         .flags = {{"--all", "", 0}, {"--refresh", "", 0}},
         .handler = AccountList},
        {.words = {"account", "get-access-token"},
         .row = "graph-token",
         .flags = {{"--resource", "", 1}, {"--scope", "", -1}},
         .handler = AccessToken},
        // ---- applications and service principals ----
        {.words = {"ad", "app", "create"},
         .row = "app-create",
         .flags = {{"--display-name", "", 1},
                   {"--available-to-other-tenants", "", 1},
                   {"--homepage", "", 1},
                   {"--reply-urls", "", -1},
                   {"--sign-in-audience", "", 1},
                   {"--web-home-page-url", "", 1},
                   {"--web-redirect-uris", "", -1}},
         .required = {"--display-name"},
         .handler = AppCreate,
         .changesTenant = true,
         .classicOnly = {"--available-to-other-tenants", "--homepage", "--reply-urls"},
         .graphOnly = {"--sign-in-audience", "--web-home-page-url", "--web-redirect-uris"}},
        // Every release's lists take an OData --filter.
        {.words = {"ad", "app", "list"},
         .row = "app-id-lookup",
         .flags = {{"--display-name", "", 1}, {"--filter", "", 1}},
         .handler = AppList},
        {.words = {"ad", "app", "update"},
         .row = "app-update",
         .flags = {{"--id", "", 1},
                   {"--homepage", "", 1},
                   {"--reply-urls", "", -1},
                   {"--sign-in-audience", "", 1},
                   {"--web-home-page-url", "", 1},
                   {"--web-redirect-uris", "", -1}},
         .required = {"--id"},
         .handler = AppUpdate,
         .changesTenant = true,
         .classicOnly = {"--homepage", "--reply-urls"},
         .graphOnly = {"--sign-in-audience", "--web-home-page-url", "--web-redirect-uris"}},
        {.words = {"ad", "sp", "create"},
         .row = "sp-create",
         .flags = {{"--id", "", 1}},
         .required = {"--id"},
         .handler = SpCreate,
         .changesTenant = true},
        {.words = {"ad", "sp", "list"},
         .row = "sp-id-lookup",
         .flags = {{"--display-name", "", 1}, {"--filter", "", 1}},
         .handler = SpList},
        // Releases from 2.38 on have no generic --add on `ad sp update`.
        {.words = {"ad", "sp", "update"},
         .row = "sp-tag-add",
         .flags = {{"--id", "", 1}, {"--add", "", -1}},
         .required = {"--id", "--add"},
         .handler = SpUpdate,
         .changesTenant = true,
         .classicOnly = {"--add"}},
        {.words = {"rest"},
         .row = "sp-tag-read",
         .flags = {{"--method", "-m", 1},
                   {"--url", "-u", 1},
                   {"--resource", "", 1},
                   {"--headers", "", -1},
                   {"--body", "-b", 1}},
         .required = {"--url"},
         .handler = Rest,
         .changesTenant = true},
        // ---- groups and users ----
        {.words = {"ad", "group", "create"},
         .row = "group-create",
         .flags = {{"--display-name", "", 1}, {"--mail-nickname", "", 1}},
         .required = {"--display-name", "--mail-nickname"},
         .handler = GroupCreate,
         .changesTenant = true},
        {.words = {"ad", "group", "list"},
         .row = "group-lookup",
         .flags = {{"--display-name", "", 1}, {"--filter", "", 1}},
         .handler = GroupList},
        {.words = {"ad", "group", "member", "add"},
         .row = "group-member-add",
         .flags = {{"--group", "-g", 1}, {"--member-id", "", 1}},
         .required = {"--group", "--member-id"},
         .handler = GroupMemberAdd,
         .changesTenant = true},
        {.words = {"ad", "group", "member", "check"},
         .row = "group-member-check",
         .flags = {{"--group", "-g", 1}, {"--member-id", "", 1}},
         .required = {"--group", "--member-id"},
         .handler = GroupMemberCheck},
        {.words = {"ad", "user", "list"},
         .row = "user-id-lookup",
         .flags = {{"--upn", "", 1}, {"--display-name", "", 1}},
         .handler = UserList},
        {.words = {"ad", "user", "show"},
         .row = "user-display-name-lookup",
         .flags = {{"--id", "", 1}},
         .required = {"--id"},
         .handler = UserShow},
        // ---- resource groups, deployments, resources ----
        {.words = {"group", "list"}, .row = "rg-list", .handler = ResourceGroupList},
        {.words = {"group", "create"},
         .row = "rg-create",
         .flags = {{"--location", "-l", 1}, {"--name", "-n", 1}},
         .required = {"--location", "--name"},
         .handler = ResourceGroupCreate,
         .changesTenant = true},
    };
    for (bool deprecatedGroup : {true, false}) {
        for (auto& command : deploymentCommands(deprecatedGroup)) list.push_back(std::move(command));
    }
    // A look at a registration under way is a step of it, so a look changes the tenant.
    list.push_back({.words = {"provider", "show"},
                    .row = "provider-show",
                    .flags = {{"--namespace", "-n", 1}},
                    .required = {"--namespace"},
                    .handler = ProviderShow,
                    .changesTenant = true});
    list.push_back({.words = {"provider", "register"},
                    .row = "provider-register",
                    .flags = {{"--namespace", "-n", 1}, {"--wait", "", 0}},
                    .required = {"--namespace"},
                    .handler = ProviderRegister,
                    .changesTenant = true});
    list.push_back({.words = {"resource", "list"},
                    .row = "domain-services-id-lookup",
                    .flags = {{"--resource-group", "-g", 1}, {"--resource-type", "", 1}, {"--name", "-n", 1}},
                    .handler = ResourceList});
    // Each show of a managed domain is a step of its phases, so a show changes the tenant.
    list.push_back({.words = {"resource", "show"},
                    .row = "secure-ldap-address-lookup",
                    .flags = {{"--ids", "", -1}, {"--api-version", "", 1}},
                    .required = {"--ids"},
                    .handler = ResourceShow,
                    .changesTenant = true});
    // ---- the administrator's own configuration (cli_config.hpp) ----
    list.push_back({.words = {"account", "list-locations"}, .row = "location-list", .handler = LocationList});
    list.push_back({.words = {"config", "set"},
                    .row = "config-set",
                    .handler = ConfigSet,
                    .needsAccount = false,
                    .takesWords = true});
    list.push_back({.words = {"config", "unset"},
                    .row = "config-unset",
                    .handler = ConfigUnset,
                    .needsAccount = false,
                    .takesWords = true});
    return list;
}

}  // namespace

const Command* FindCommand(const std::vector<std::string>& args) {
    static const std::vector<Command> commands = makeCommands();
    const Command* found = nullptr;
    for (const auto& candidate : commands) {
        if (args.size() >= candidate.words.size() &&
            std::equal(candidate.words.begin(), candidate.words.end(), args.begin()) &&
            (found == nullptr || candidate.words.size() > found->words.size())) {
            found = &candidate;
        }
    }
    return found;
}

std::string RowOf(const Command& command, const ParsedFlags& flags) {
    if (command.row == "sp-id-lookup") {
        // Looked up by its application's id: Domain Controller Services' own service principal.
        if (auto clause = ParseFilter(flags.First("--filter")); clause && clause->member == "appId") {
            return "dc-services-sp-lookup";
        }
        const std::string query = flags.First("--query");
        if (query.find("servicePrincipalNames") != std::string::npos) return "sp-scim-id-lookup";
        if (query.starts_with("[0]")) return "first-sp-id-lookup";
    }
    if (command.row == "sp-create" && flags.First("--id") == DomainControllerServicesAppId) {
        return "dc-services-sp-create";
    }
    if (command.row == "sp-tag-read" && flags.First("--url").find("/applicationTemplates/") != std::string::npos) {
        return "app-instantiate";
    }
    const bool reads = flags.First("--method") == "GET" || flags.First("--method") == "get" || !flags.Has("--method");
    if (command.row == "sp-tag-read" && !reads && IsManagedDomainUrl(flags.First("--url"))) {
        return "secure-ldap-certificate-upload";
    }
    if (command.row == "secure-ldap-address-lookup" && flags.Has("--api-version")) return "managed-domain-show";
    if (command.row == "domain-services-id-lookup" && !flags.Has("--resource-group")) return "managed-domain-list";
    if (command.row == "provider-show" && flags.First("--query") == "resourceTypes") return "provider-resource-types";
    if (command.row == "sp-tag-read" && flags.First("--url").find(PermissionsPath) != std::string::npos) {
        return "caller-permissions";
    }
    if (command.row == "sp-tag-read" && flags.First("--url").find(DirectoryRolesPath) != std::string::npos) {
        return "directory-roles";
    }
    if (command.row == "sp-tag-read" && flags.First("--method") != "GET" && flags.First("--method") != "get") {
        return "sp-tag-write";
    }
    return command.row;
}

const std::vector<std::string>& RowNames() {
    static const std::vector<std::string> names = {
        "sign-in", "sign-out", "account-show", "graph-token", "app-create", "app-instantiate", "app-id-lookup",
        "app-update", "sp-create", "sp-id-lookup", "first-sp-id-lookup", "sp-scim-id-lookup", "sp-tag-add",
        "sp-tag-read", "sp-tag-write", "group-create", "group-lookup", "user-id-lookup", "group-member-add", "group-member-check",
        "user-display-name-lookup", "provider-show", "provider-register", "dc-services-sp-lookup",
        "dc-services-sp-create", "rg-list", "rg-create", "deployment-create", "deployment-operation-list",
        "deployment-show", "domain-services-id-lookup", "secure-ldap-address-lookup", "managed-domain-show",
        "secure-ldap-certificate-upload", "config-set", "config-unset", "location-list", "account-list",
        "managed-domain-list", "provider-resource-types", "caller-permissions", "directory-roles",
    };
    return names;
}

}  // namespace quenda::sandbox
