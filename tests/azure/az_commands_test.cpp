#include "azure/az_commands.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

using Args = std::vector<std::string>;

struct RowCase {
    std::string name;
    Args input;
    Args want;
};

TEST(AzCommands, EveryRowBuildsItsExactArgumentList) {
    const RowCase cases[] = {
        {"sign-in", SignInArgs("admin@example.org", " pw "), {"login", "-u", "admin@example.org", "-p", " pw "}},
        {"sign-out", SignOutArgs(), {"logout"}},
        {"version", VersionArgs(), {"version", "--output", "json"}},
        {"account show", AccountShowArgs(), {"account", "show", "--output", "json"}},
        {"location list", LocationListArgs(), {"account", "list-locations", "--query", "[].name", "-o", "tsv"}},
        {"user show",
         UserShowArgs("admin@example.org"),
         {"ad", "user", "show", "--id", "admin@example.org", "--output", "json"}},
        {"app create",
         AppCreateArgs("My App", "https://10.1.2.3/"),
         {"ad", "app", "create", "--display-name", "My App", "--available-to-other-tenants", "true", "--homepage",
          "https://10.1.2.3/", "--reply-urls", "https://10.1.2.3/"}},
        {"app id lookup, short tsv option",
         AppIdLookupArgs(AzDialect::Classic, "My App", TsvOption::Short),
         {"ad", "app", "list", "--display-name", "My App", "--query", "[].objectId", "-o", "tsv"}},
        {"app id lookup, long tsv option",
         AppIdLookupArgs(AzDialect::Classic, "My App", TsvOption::Long),
         {"ad", "app", "list", "--display-name", "My App", "--query", "[].objectId", "--output", "tsv"}},
        {"service-principal create", ServicePrincipalCreateArgs("app-1"), {"ad", "sp", "create", "--id", "app-1"}},
        {"service-principal id lookup",
         ServicePrincipalIdLookupArgs(AzDialect::Classic, "My App"),
         {"ad", "sp", "list", "--display-name", "My App", "--query", "[].objectId", "-o", "tsv"}},
        {"first service-principal id lookup",
         FirstServicePrincipalIdLookupArgs("My App"),
         {"ad", "sp", "list", "--display-name", "My App", "--query", "[0].objectId", "-o", "tsv"}},
        {"service-principal SCIM id lookup",
         ServicePrincipalScimIdLookupArgs(AzDialect::Classic, "My App"),
         {"ad", "sp", "list", "--display-name", "My App", "--query", "[0].servicePrincipalNames[0]", "-o", "tsv"}},
        {"service-principal tag add",
         ServicePrincipalTagAddArgs("sp-1", "SomeTag"),
         {"ad", "sp", "update", "--id", "sp-1", "--add", "tags", "SomeTag"}},
        {"app update with caller arguments",
         AppUpdateArgs("app-1", {"--identifier-uris", "a b"}),
         {"ad", "app", "update", "--id", "app-1", "--identifier-uris", "a b"}},
        {"app update without caller arguments", AppUpdateArgs("app-1", {}), {"ad", "app", "update", "--id", "app-1"}},
        {"group create",
         GroupCreateArgs("VRX Admins", "VRX.Admins"),
         {"ad", "group", "create", "--display-name", "VRX Admins", "--mail-nickname", "VRX.Admins"}},
        {"user id lookup",
         UserIdLookupArgs(AzDialect::Classic, "user@example.org"),
         {"ad", "user", "list", "--upn", "user@example.org", "--query", "[].objectId", "-o", "tsv"}},
        {"group member add",
         GroupMemberAddArgs("AAD DC Administrators", "user-1"),
         {"ad", "group", "member", "add", "-g", "AAD DC Administrators", "--member-id", "user-1"}},
        {"graph access token",
         GraphAccessTokenArgs("https://graph.microsoft.com"),
         {"account", "get-access-token", "--resource", "https://graph.microsoft.com", "--query", "accessToken", "-o",
          "tsv"}},
        {"resource-group list", ResourceGroupListArgs(), {"group", "list", "--query", "[].name", "-o", "tsv"}},
        {"resource-group create",
         ResourceGroupCreateArgs("westeurope", "rg"),
         {"group", "create", "-l", "westeurope", "-n", "rg"}},
        {"deployment create",
         DeploymentCreateArgs(AzDialect::Classic, "rg", "/app/t.json", "/tmp/parameters_1.json", "t"),
         {"group", "deployment", "create", "--resource-group", "rg", "--template-file", "/app/t.json", "--parameters",
          "/tmp/parameters_1.json", "--no-wait"}},
        {"deployment operation list",
         DeploymentOperationListArgs(AzDialect::Classic, "rg", "dep"),
         {"group", "deployment", "operation", "list", "--resource-group", "rg", "--name", "dep"}},
        {"deployment show",
         DeploymentShowArgs(AzDialect::Classic, "rg", "dep"),
         {"group", "deployment", "show", "--resource-group", "rg", "--name", "dep"}},
        {"domain-services id lookup",
         DomainServicesIdLookupArgs("rg", "example.org"),
         {"resource", "list", "--resource-group", "rg", "--resource-type", "Microsoft.AAD/domainServices", "--name",
          "example.org", "--query", "[].id", "--output", "tsv"}},
        {"secure-LDAP address lookup",
         SecureLdapAddressLookupArgs(AzDialect::Classic, "/subscriptions/s/id"),
         {"resource", "show", "--ids", "/subscriptions/s/id", "--query",
          "properties.ldapsSettings.externalAccessIpAddress", "--output", "tsv"}},
        {"managed domain show",
         ManagedDomainShowArgs("/subscriptions/s/id"),
         {"resource", "show", "--ids", "/subscriptions/s/id", "--api-version", "2022-12-01", "--output", "json"}},
        // The body comes on standard input: nothing of the PFX is in the list.
        {"secure-LDAP certificate upload",
         SecureLdapCertificateUploadArgs("/subscriptions/s/id"),
         {"rest", "--method", "patch", "--url", "/subscriptions/s/id?api-version=2022-12-01", "--headers",
          "Content-Type=application/json", "--body", "@-", "--output", "json"}},
        {"user display-name lookup",
         UserDisplayNameLookupArgs("admin@example.org"),
         {"ad", "user", "show", "--id", "admin@example.org", "--query", "displayName", "--output", "tsv"}},
        {"subscription list", SubscriptionListArgs(), {"account", "list", "--output", "json"}},
        {"managed domains of the current subscription",
         ManagedDomainListArgs(""),
         {"resource", "list", "--resource-type", "Microsoft.AAD/domainServices", "--query", "[].id", "--output", "tsv"}},
        {"managed domains of another subscription",
         ManagedDomainListArgs("sub-2"),
         {"resource", "list", "--resource-type", "Microsoft.AAD/domainServices", "--subscription", "sub-2", "--query",
          "[].id", "--output", "tsv"}},
        {"provider resource types",
         ProviderResourceTypesArgs("Microsoft.AAD"),
         {"provider", "show", "--namespace", "Microsoft.AAD", "--query", "resourceTypes", "--output", "json"}},
        // az fills in the subscription; a group's name is one path segment, percent-encoded.
        {"caller permissions",
         CallerPermissionsArgs("rg (prod) ä"),
         {"rest", "--method", "get", "--url",
          "/subscriptions/{subscriptionId}/resourceGroups/rg%20%28prod%29%20%C3%A4/providers/"
          "Microsoft.Authorization/permissions?api-version=2022-04-01",
          "--query", "value", "--output", "json"}},
        {"directory roles",
         SignedInDirectoryRolesArgs("https://graph.microsoft.com"),
         {"rest", "--method", "get", "--url",
          "https://graph.microsoft.com/v1.0/me/transitiveMemberOf/microsoft.graph.directoryRole?$count=true&$select="
          "displayName,roleTemplateId",
          "--resource", "https://graph.microsoft.com", "--headers", "ConsistencyLevel=eventual", "--query", "value",
          "--output", "json"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input, c.want);
    }
}

TEST(AzCommands, ClassicAddressOptionsNameTheHomePageAndReplyUrls) {
    EXPECT_EQ(AppAddressOptions(AzDialect::Classic, "https://h/vrx/"),
              (Args{"--homepage", "https://h/vrx/", "--reply-urls", "https://h/vrx/"}));
}

TEST(AzCommands, GraphDialectRowsAreThoseOfCurrentReleases) {
    constexpr AzDialect Graph = AzDialect::Graph;
    const std::string graph = "https://graph.microsoft.com";
    const RowCase cases[] = {
        {"app made from the non-gallery application template",
         AppInstantiateArgs(graph, "My \"App\""),
         {"rest", "--method", "POST", "--url",
          "https://graph.microsoft.com/v1.0/applicationTemplates/8adf8e6e-67b2-4cf2-a259-e3dc5476c621/instantiate",
          "--resource", graph, "--headers", "Content-Type=application/json", "--body",
          R"({"displayName":"My \"App\""})", "--output", "json"}},
        {"app update address",
         AppUpdateArgs("app-1", AppAddressOptions(Graph, "https://h/vrx/")),
         {"ad", "app", "update", "--id", "app-1", "--web-home-page-url", "https://h/vrx/", "--web-redirect-uris",
          "https://h/vrx/"}},
        // Exact names: --display-name matches prefixes in current releases.
        {"app id lookup, short tsv option",
         AppIdLookupArgs(Graph, "My App", TsvOption::Short),
         {"ad", "app", "list", "--filter", "displayName eq 'My App'", "--query", "[].id", "-o", "tsv"}},
        {"app id lookup, long tsv option, a quote in the name",
         AppIdLookupArgs(Graph, "O'Brien's", TsvOption::Long),
         {"ad", "app", "list", "--filter", "displayName eq 'O''Brien''s'", "--query", "[].id", "--output", "tsv"}},
        {"service-principal id lookup",
         ServicePrincipalIdLookupArgs(Graph, "My App"),
         {"ad", "sp", "list", "--filter", "displayName eq 'My App'", "--query", "[].id", "-o", "tsv"}},
        // One name for each service principal of that name, so that two are seen as two.
        {"service-principal SCIM id lookup",
         ServicePrincipalScimIdLookupArgs(Graph, "My App"),
         {"ad", "sp", "list", "--filter", "displayName eq 'My App'", "--query", "[].servicePrincipalNames[0]", "-o",
          "tsv"}},
        {"service principal of an application",
         ServicePrincipalOfAppLookupArgs("2565bd9d-da50-47d4-8b85-4c97f669dc36"),
         {"ad", "sp", "list", "--filter", "appId eq '2565bd9d-da50-47d4-8b85-4c97f669dc36'", "--query", "[].id", "-o",
          "tsv"}},
        {"group id lookup",
         GroupIdLookupArgs("AAD DC Administrators"),
         {"ad", "group", "list", "--filter", "displayName eq 'AAD DC Administrators'", "--query", "[].id", "-o",
          "tsv"}},
        {"group member check",
         GroupMemberCheckArgs("group-1", "user-1"),
         {"ad", "group", "member", "check", "-g", "group-1", "--member-id", "user-1", "--query", "value", "-o",
          "tsv"}},
        {"provider state",
         ProviderStateArgs("Microsoft.AAD"),
         {"provider", "show", "--namespace", "Microsoft.AAD", "--query", "registrationState", "-o", "tsv"}},
        {"provider register",
         ProviderRegisterArgs("Microsoft.AAD"),
         {"provider", "register", "--namespace", "Microsoft.AAD", "--wait"}},
        {"secure-LDAP address lookup, replica set first",
         SecureLdapAddressLookupArgs(Graph, "/subscriptions/s/id"),
         {"resource", "show", "--ids", "/subscriptions/s/id", "--query",
          "properties.replicaSets[0].externalAccessIpAddress || properties.ldapsSettings.externalAccessIpAddress",
          "--output", "tsv"}},
        {"user id lookup",
         UserIdLookupArgs(Graph, "user@example.org"),
         {"ad", "user", "list", "--upn", "user@example.org", "--query", "[].id", "-o", "tsv"}},
        {"service-principal tags read",
         ServicePrincipalTagsReadArgs(graph, "sp-1"),
         {"rest", "--method", "GET", "--url", "https://graph.microsoft.com/v1.0/servicePrincipals/sp-1", "--resource",
          graph, "--query", "tags", "--output", "json"}},
        {"service-principal tags write",
         ServicePrincipalTagsWriteArgs(graph, "sp-1", R"({"tags":["A","B"]})"),
         {"rest", "--method", "PATCH", "--url", "https://graph.microsoft.com/v1.0/servicePrincipals/sp-1",
          "--resource", graph, "--headers", "Content-Type=application/json", "--body", R"({"tags":["A","B"]})"}},
        {"deployment create",
         DeploymentCreateArgs(Graph, "rg", "/app/aadds.ldaps.json", "/tmp/parameters_1.json", "aadds"),
         {"deployment", "group", "create", "--resource-group", "rg", "--template-file", "/app/aadds.ldaps.json",
          "--parameters", "@/tmp/parameters_1.json", "--no-wait", "--name", "aadds"}},
        {"deployment operation list",
         DeploymentOperationListArgs(Graph, "rg", "dep"),
         {"deployment", "operation", "group", "list", "--resource-group", "rg", "--name", "dep"}},
        {"deployment show",
         DeploymentShowArgs(Graph, "rg", "dep"),
         {"deployment", "group", "show", "--resource-group", "rg", "--name", "dep"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input, c.want);
    }
}

TEST(AzCommands, CertificateUploadBodyIsTheDocumentedUpdate) {
    EXPECT_EQ(SecureLdapCertificateUploadBody("TUlJQ0FnPT0=", "pfx-pass"),
              R"({"properties":{"ldapsSettings":{"ldaps":"Enabled","externalAccess":"Enabled",)"
              R"("pfxCertificate":"TUlJQ0FnPT0=","pfxCertificatePassword":"pfx-pass"}}})");
    // A password is any text: it stays one JSON string.
    EXPECT_EQ(SecureLdapCertificateUploadBody("QQ==", "a\"b\\c"),
              R"({"properties":{"ldapsSettings":{"ldaps":"Enabled","externalAccess":"Enabled",)"
              R"("pfxCertificate":"QQ==","pfxCertificatePassword":"a\"b\\c"}}})");
}

TEST(AzCommands, CommandLineJoinsWithSingleBlanks) {
    EXPECT_EQ(AzCommandLine(GroupCreateArgs("a b", "a.b")), "az ad group create --display-name a b --mail-nickname a.b");
    EXPECT_EQ(AzCommandLine({}), "az");
}

}  // namespace
}  // namespace quenda
