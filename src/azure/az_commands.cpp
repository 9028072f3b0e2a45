/*
 * Builds argument lists for `az` as plain data; nothing here runs a process or reads a setting.
 * Where the two dialects differ, the functions take the dialect and pick the subcommand order,
 * option names or query field from it, partly through the small helpers at the top. Each value
 * stays one list element, so blanks inside a name need no quoting. Some lists depend on another's
 * output: ids found by the lookups feed the update, member and address calls.
 */
#include "azure/az_commands.hpp"

namespace quenda {

namespace {

const char* tsvFlag(TsvOption option) { return option == TsvOption::Short ? "-o" : "--output"; }

// Azure AD Graph called an object's id objectId; Microsoft Graph calls it id.
const char* allIds(AzDialect dialect) { return dialect == AzDialect::Classic ? "[].objectId" : "[].id"; }
// On an empty list [0] yields null, while the [] form above yields an empty list.
const char* firstId(AzDialect dialect) { return dialect == AzDialect::Classic ? "[0].objectId" : "[0].id"; }

// Classic releases file deployments under `group deployment`, current ones under `deployment group`.
AzArgs deploymentCommand(AzDialect dialect, const char* verb) {
    if (dialect == AzDialect::Classic) return {"group", "deployment", verb};
    return {"deployment", "group", verb};
}

// graphBase must come without a trailing slash, because the path appended here starts with one.
std::string servicePrincipalUrl(const std::string& graphBase, const std::string& servicePrincipalId) {
    return graphBase + "/v1.0/servicePrincipals/" + servicePrincipalId;
}

}  // namespace

AzArgs SignInArgs(const std::string& loginName, const std::string& password) {
    return {"login", "-u", loginName, "-p", password};
}

AzArgs SignOutArgs() { return {"logout"}; }

// The answer is the exit status alone, which is why the output format is none.
AzArgs SessionCheckArgs() { return {"account", "show", "--output", "none"}; }

AzArgs AppCreateArgs(AzDialect dialect, const std::string& appName, const std::string& appUrl) {
    // Both branches ask for the same application: open to other tenants, with appUrl as home page
    // and as sole reply address. Only the option names differ.
    if (dialect == AzDialect::Graph) {
        return {"ad", "app", "create", "--display-name", appName, "--sign-in-audience", "AzureADMultipleOrgs",
                "--web-home-page-url", appUrl, "--web-redirect-uris", appUrl};
    }
    return {"ad",     "app",        "create",       "--display-name", appName, "--available-to-other-tenants",
            "true",   "--homepage", appUrl,         "--reply-urls",   appUrl};
}

AzArgs AppIdLookupArgs(AzDialect dialect, const std::string& appName, TsvOption option) {
    // az treats the display name as a prefix, so several ids can come back, one per line. They are
    // object ids, not the application's client id.
    return {"ad", "app", "list", "--display-name", appName, "--query", allIds(dialect), tsvFlag(option), "tsv"};
}

AzArgs ServicePrincipalCreateArgs(const std::string& appId) { return {"ad", "sp", "create", "--id", appId}; }

AzArgs ServicePrincipalIdLookupArgs(AzDialect dialect, const std::string& appName) {
    return {"ad", "sp", "list", "--display-name", appName, "--query", allIds(dialect), "-o", "tsv"};
}

AzArgs FirstServicePrincipalIdLookupArgs(AzDialect dialect, const std::string& appName) {
    // Takes only the first match, so the caller gets at most one id even when several names share
    // the prefix.
    return {"ad", "sp", "list", "--display-name", appName, "--query", firstId(dialect), "-o", "tsv"};
}

AzArgs ServicePrincipalScimIdLookupArgs(const std::string& appName) {
    // No dialect is needed, since servicePrincipalNames has the same name in both graphs.
    return {"ad", "sp", "list", "--display-name", appName, "--query", "[0].servicePrincipalNames[0]", "-o", "tsv"};
}

AzArgs ServicePrincipalTagAddArgs(const std::string& servicePrincipalId, const std::string& tag) {
    return {"ad", "sp", "update", "--id", servicePrincipalId, "--add", "tags", tag};
}

AzArgs ServicePrincipalTagsReadArgs(const std::string& graphBase, const std::string& servicePrincipalId) {
    // az rest is told the token's resource explicitly, and it is the same base the URL is built
    // from. JSON output keeps the tags a list that can be extended and written back.
    return {"rest",       "--method", "GET",   "--url",    servicePrincipalUrl(graphBase, servicePrincipalId),
            "--resource", graphBase,  "--query", "tags", "--output", "json"};
}

AzArgs ServicePrincipalTagsWriteArgs(const std::string& graphBase, const std::string& servicePrincipalId,
                                     const std::string& tagsBody) {
    // The body is sent as given, so it must already be a JSON object such as {"tags":["a","b"]}.
    // PATCH replaces the whole tags list; a tag left out of the body is lost.
    return {"rest",      "--method",  "PATCH", "--url", servicePrincipalUrl(graphBase, servicePrincipalId),
            "--resource", graphBase, "--headers", "Content-Type=application/json", "--body", tagsBody};
}

AzArgs AppUpdateArgs(const std::string& appId, const std::vector<std::string>& extra) {
    AzArgs args{"ad", "app", "update", "--id", appId};
    // With the four AppAddressOptions words the list has nine elements; with an empty extra it
    // stops after the id.
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::vector<std::string> AppAddressOptions(AzDialect dialect, const std::string& address) {
    if (dialect == AzDialect::Graph) return {"--web-home-page-url", address, "--web-redirect-uris", address};
    return {"--homepage", address, "--reply-urls", address};
}

AzArgs GroupCreateArgs(const std::string& displayName, const std::string& mailNickname) {
    return {"ad", "group", "create", "--display-name", displayName, "--mail-nickname", mailNickname};
}

AzArgs UserIdLookupArgs(AzDialect dialect, const std::string& userPrincipalName) {
    // Uses list rather than show, so an unknown user gives empty output instead of a failed
    // command.
    return {"ad", "user", "list", "--upn", userPrincipalName, "--query", allIds(dialect), "-o", "tsv"};
}

AzArgs GroupMemberAddArgs(const std::string& groupName, const std::string& userId) {
    // The member is given by object id, the kind of id UserIdLookupArgs asks for, not by sign-in
    // name.
    return {"ad", "group", "member", "add", "-g", groupName, "--member-id", userId};
}

AzArgs UserDisplayNameLookupArgs(const std::string& loginName) {
    return {"ad", "user", "show", "--id", loginName, "--query", "displayName", "--output", "tsv"};
}

AzArgs GraphAccessTokenArgs(const std::string& graphBase) {
    return {"account", "get-access-token", "--resource", graphBase, "--query", "accessToken", "-o", "tsv"};
}

AzArgs ResourceGroupListArgs() { return {"group", "list", "--query", "[].name", "-o", "tsv"}; }

AzArgs ResourceGroupCreateArgs(const std::string& location, const std::string& resourceGroup) {
    return {"group", "create", "-l", location, "-n", resourceGroup};
}

AzArgs DeploymentCreateArgs(AzDialect dialect, const std::string& resourceGroup, const std::string& templatePath,
                            const std::string& parametersPath) {
    AzArgs args = deploymentCommand(dialect, "create");
    // Current releases read a bare value as inline JSON or a parameter; a file needs its @.
    const std::string parameters = dialect == AzDialect::Graph ? "@" + parametersPath : parametersPath;
    // With --no-wait a successful exit means only that the deployment was accepted; its progress
    // has to be read with the operation list or show commands. No --name is passed, so az names
    // the deployment after the template file: "main.json" becomes "main", and that is the name
    // those commands need.
    args.insert(args.end(), {"--resource-group", resourceGroup, "--template-file", templatePath, "--parameters",
                             parameters, "--no-wait"});
    return args;
}

AzArgs DeploymentOperationListArgs(AzDialect dialect, const std::string& resourceGroup,
                                   const std::string& deploymentName) {
    // The words are spelled out because deploymentCommand cannot produce them: in the current
    // dialect "operation" stands between "deployment" and "group".
    AzArgs args = dialect == AzDialect::Classic ? AzArgs{"group", "deployment", "operation", "list"}
                                                : AzArgs{"deployment", "operation", "group", "list"};
    args.insert(args.end(), {"--resource-group", resourceGroup, "--name", deploymentName});
    return args;
}

AzArgs DeploymentShowArgs(AzDialect dialect, const std::string& resourceGroup, const std::string& deploymentName) {
    AzArgs args = deploymentCommand(dialect, "show");
    args.insert(args.end(), {"--resource-group", resourceGroup, "--name", deploymentName});
    return args;
}

AzArgs DomainServicesIdLookupArgs(const std::string& resourceGroup, const std::string& domainName) {
    // Filters by resource type as well as name, so another kind of resource with the same name is
    // not returned.
    return {"resource", "list",   "--resource-group", resourceGroup, "--resource-type", "Microsoft.AAD/domainServices",
            "--name",   domainName, "--query",        "[].id",       "--output",        "tsv"};
}

AzArgs SecureLdapAddressLookupArgs(const std::string& domainServicesId) {
    // The full resource id from DomainServicesIdLookupArgs is enough here; no group, type or name
    // has to be given.
    return {"resource", "show", "--ids", domainServicesId, "--query", "properties.ldapsSettings.externalAccessIpAddress",
            "--output", "tsv"};
}

// Adds no quotes, so {"group", "list"} gives "az group list", but an argument with blanks can no
// longer be told from two. The result is for reading, not for running in a shell.
std::string AzCommandLine(const AzArgs& args) {
    std::string line = AzProgram;
    for (const auto& arg : args) {
        line += ' ';
        line += arg;
    }
    return line;
}

}  // namespace quenda
