#include "azure/az_commands.hpp"

#include "azure/managed_domain.hpp"
#include "base/json_text.hpp"

namespace quenda {

namespace {

const char* tsvFlag(TsvOption option) { return option == TsvOption::Short ? "-o" : "--output"; }

// Azure AD Graph called an object's id objectId; Microsoft Graph calls it id.
const char* allIds(AzDialect dialect) { return dialect == AzDialect::Classic ? "[].objectId" : "[].id"; }

// Classic releases file deployments under `group deployment`, current ones under `deployment group`.
AzArgs deploymentCommand(AzDialect dialect, const char* verb) {
    if (dialect == AzDialect::Classic) return {"group", "deployment", verb};
    return {"deployment", "group", verb};
}

// graphBase must come without a trailing slash, because the path appended here starts with one.
std::string servicePrincipalUrl(const std::string& graphBase, const std::string& servicePrincipalId) {
    return graphBase + "/v1.0/servicePrincipals/" + servicePrincipalId;
}

// Current releases match --display-name as a prefix (role/custom.py filters with
// startswith(displayName,'...')), so "vrx" would also find "vrx-test"; an OData filter on the
// whole name finds only the object of exactly that name.
std::string displayNameIs(const std::string& name) { return "displayName eq " + ODataText(name); }

// The rows that look objects up by name: --display-name in the classic dialect (which
// matched whole names), the exact filter in the graph one.
AzArgs byDisplayName(AzDialect dialect, AzArgs head, const std::string& name) {
    if (dialect == AzDialect::Graph) {
        head.insert(head.end(), {"--filter", displayNameIs(name)});
    } else {
        head.insert(head.end(), {"--display-name", name});
    }
    return head;
}

// A name as one segment of a URL's path: every byte but the unreserved ones of RFC 3986 (2.3)
// percent-encoded, so that a resource group's parentheses or letters beyond ASCII reach ARM as
// they are written.
std::string UrlPathSegment(const std::string& text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace

AzArgs SignInArgs(const std::string& loginName, const std::string& password) {
    return {"login", "-u", loginName, "-p", password};
}

AzArgs SignOutArgs() { return {"logout"}; }

AzArgs VersionArgs() { return {"version", "--output", "json"}; }

AzArgs AccountShowArgs() { return {"account", "show", "--output", "json"}; }

AzArgs LocationListArgs() { return {"account", "list-locations", "--query", "[].name", "-o", "tsv"}; }

AzArgs UserShowArgs(const std::string& userPrincipalName) {
    return {"ad", "user", "show", "--id", userPrincipalName, "--output", "json"};
}

AzArgs AppCreateArgs(const std::string& appName, const std::string& appUrl) {
    return {"ad",     "app",        "create",       "--display-name", appName, "--available-to-other-tenants",
            "true",   "--homepage", appUrl,         "--reply-urls",   appUrl};
}

AzArgs AppIdLookupArgs(AzDialect dialect, const std::string& appName, TsvOption option) {
    AzArgs args = byDisplayName(dialect, {"ad", "app", "list"}, appName);
    args.insert(args.end(), {"--query", allIds(dialect), tsvFlag(option), "tsv"});
    return args;
}

AzArgs AppInstantiateArgs(const std::string& graphBase, const std::string& appName) {
    return {"rest",
            "--method",
            "POST",
            "--url",
            graphBase + "/v1.0/applicationTemplates/" + NonGalleryApplicationTemplateId + "/instantiate",
            "--resource",
            graphBase,
            "--headers",
            "Content-Type=application/json",
            "--body",
            JsonObjectWriter().String("displayName", appName).Finish(),
            "--output",
            "json"};
}

AzArgs ServicePrincipalCreateArgs(const std::string& appId) { return {"ad", "sp", "create", "--id", appId}; }

AzArgs ServicePrincipalIdLookupArgs(AzDialect dialect, const std::string& appName) {
    AzArgs args = byDisplayName(dialect, {"ad", "sp", "list"}, appName);
    args.insert(args.end(), {"--query", allIds(dialect), "-o", "tsv"});
    return args;
}

AzArgs FirstServicePrincipalIdLookupArgs(const std::string& appName) {
    return {"ad", "sp", "list", "--display-name", appName, "--query", "[0].objectId", "-o", "tsv"};
}

AzArgs ServicePrincipalScimIdLookupArgs(AzDialect dialect, const std::string& appName) {
    AzArgs args = byDisplayName(dialect, {"ad", "sp", "list"}, appName);
    // Graph: one name a service principal of that name, so that two of one name are seen as two.
    const char* query = dialect == AzDialect::Classic ? "[0].servicePrincipalNames[0]" : "[].servicePrincipalNames[0]";
    args.insert(args.end(), {"--query", query, "-o", "tsv"});
    return args;
}

AzArgs ServicePrincipalOfAppLookupArgs(const std::string& appId) {
    return {"ad", "sp", "list", "--filter", "appId eq " + ODataText(appId), "--query", "[].id", "-o", "tsv"};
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

AzArgs GroupIdLookupArgs(const std::string& displayName) {
    return {"ad", "group", "list", "--filter", displayNameIs(displayName), "--query", "[].id", "-o", "tsv"};
}

AzArgs GroupCreateArgs(const std::string& displayName, const std::string& mailNickname) {
    return {"ad", "group", "create", "--display-name", displayName, "--mail-nickname", mailNickname};
}

AzArgs UserIdLookupArgs(AzDialect dialect, const std::string& userPrincipalName) {
    // Uses list rather than show, so an unknown user gives empty output instead of a failed
    // command.
    return {"ad", "user", "list", "--upn", userPrincipalName, "--query", allIds(dialect), "-o", "tsv"};
}

AzArgs GroupMemberAddArgs(const std::string& group, const std::string& userId) {
    return {"ad", "group", "member", "add", "-g", group, "--member-id", userId};
}

AzArgs GroupMemberCheckArgs(const std::string& groupId, const std::string& userId) {
    return {"ad", "group", "member", "check", "-g", groupId, "--member-id", userId, "--query", "value", "-o", "tsv"};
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
                            const std::string& parametersPath, const std::string& deploymentName) {
    AzArgs args = deploymentCommand(dialect, "create");
    // Current releases read a bare value as inline JSON or a parameter; a file needs its @.
    const std::string parameters = dialect == AzDialect::Graph ? "@" + parametersPath : parametersPath;
    args.insert(args.end(), {"--resource-group", resourceGroup, "--template-file", templatePath, "--parameters",
                             parameters, "--no-wait"});
    // Unnamed, az names the deployment after the file up to its last dot (resource/_validators.py,
    // os.path.splitext), the watcher after its first: "aadds.ldaps.json" would never be found.
    if (dialect == AzDialect::Graph) args.insert(args.end(), {"--name", deploymentName});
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

AzArgs SecureLdapAddressLookupArgs(AzDialect dialect, const std::string& domainServicesId) {
    // `resource show` reads the newest API version of Microsoft.AAD/domainServices; from
    // 2020-01-01 on the public address is a replica set's, and current versions have no
    // ldapsSettings.externalAccessIpAddress (ARM reference of microsoft.aad/domainservices).
    // The older member stays as the fallback for a domain read through an older version.
    const char* query = dialect == AzDialect::Graph
                            ? "properties.replicaSets[0].externalAccessIpAddress || "
                              "properties.ldapsSettings.externalAccessIpAddress"
                            : "properties.ldapsSettings.externalAccessIpAddress";
    return {"resource", "show", "--ids", domainServicesId, "--query", query, "--output", "tsv"};
}

AzArgs ManagedDomainShowArgs(const std::string& domainServicesId) {
    return {"resource", "show", "--ids", domainServicesId, "--api-version", DomainServicesApiVersion, "--output", "json"};
}

AzArgs SecureLdapCertificateUploadArgs(const std::string& domainServicesId) {
    // A URL without a host is an ARM resource id to az rest, which puts the cloud's ARM endpoint
    // in front of it. The answer's body is all az rest prints (azure-cli command_modules/util/
    // custom.py, rest_call): the domain as the update found it, whose provisioning state says
    // whether the update has begun.
    return {"rest",      "--method", "patch", "--url", domainServicesId + "?api-version=" + DomainServicesApiVersion,
            "--headers", "Content-Type=application/json", "--body", "@-", "--output", "json"};
}

std::string SecureLdapCertificateUploadBody(const std::string& pfxBase64, const std::string& pfxPassword) {
    const std::string ldapsSettings = JsonObjectWriter()
                                          .String("ldaps", "Enabled")
                                          .String("externalAccess", "Enabled")
                                          .String("pfxCertificate", pfxBase64)
                                          .String("pfxCertificatePassword", pfxPassword)
                                          .Finish();
    const std::string properties = JsonObjectWriter().Raw("ldapsSettings", ldapsSettings).Finish();
    return JsonObjectWriter().Raw("properties", properties).Finish();
}

AzArgs SubscriptionListArgs() { return {"account", "list", "--output", "json"}; }

AzArgs ManagedDomainListArgs(const std::string& subscriptionId) {
    AzArgs args{"resource", "list", "--resource-type", "Microsoft.AAD/domainServices"};
    if (!subscriptionId.empty()) args.insert(args.end(), {"--subscription", subscriptionId});
    args.insert(args.end(), {"--query", "[].id", "--output", "tsv"});
    return args;
}

AzArgs ProviderResourceTypesArgs(const std::string& providerNamespace) {
    // The whole list rather than a JMESPath filter on one type: the filter's quotes and the
    // display names' blanks are easier to get right in code than in a query.
    return {"provider", "show", "--namespace", providerNamespace, "--query", "resourceTypes", "--output", "json"};
}

AzArgs CallerPermissionsArgs(const std::string& resourceGroup) {
    // Permissions - List For Resource Group (learn.microsoft.com/rest/api/authorization/permissions):
    // the caller's effective actions there, from every role it holds at that scope or above,
    // through groups too. az rest fills in {subscriptionId} (azure-cli core/util.py
    // send_raw_request), so the call needs no subscription id looked up first.
    return {"rest",    "--method",
            "get",     "--url",
            "/subscriptions/{subscriptionId}/resourceGroups/" + UrlPathSegment(resourceGroup) +
                "/providers/Microsoft.Authorization/permissions?api-version=2022-04-01",
            "--query", "value",
            "--output", "json"};
}

AzArgs SignedInDirectoryRolesArgs(const std::string& graphBase) {
    // The roles held directly and through groups (microsoft-graph-docs-contrib:
    // api-reference/v1.0/api/user-list-transitivememberof.md, User.Read for /me). The cast to
    // directoryRole needs ConsistencyLevel: eventual and $count, as the page says.
    return {"rest",
            "--method",
            "get",
            "--url",
            graphBase + "/v1.0/me/transitiveMemberOf/microsoft.graph.directoryRole?$count=true&$select=displayName,"
                        "roleTemplateId",
            "--resource",
            graphBase,
            "--headers",
            "ConsistencyLevel=eventual",
            "--query",
            "value",
            "--output",
            "json"};
}

AzArgs ProviderStateArgs(const std::string& providerNamespace) {
    return {"provider", "show", "--namespace", providerNamespace, "--query", "registrationState", "-o", "tsv"};
}

AzArgs ProviderRegisterArgs(const std::string& providerNamespace) {
    return {"provider", "register", "--namespace", providerNamespace, "--wait"};
}

std::string ODataText(const std::string& value) {
    std::string text = "'";
    for (char c : value) {
        if (c == '\'') text += '\'';
        text += c;
    }
    text += '\'';
    return text;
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
