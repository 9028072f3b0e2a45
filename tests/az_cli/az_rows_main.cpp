// Prints every argument list of the az contract, in both dialects, one JSON line each:
// {"dialect": "...", "row": "...", "args": [...]}, with "input" for a row that reads its standard
// input. The real-client check runs them through an installed az. The template and parameters
// files are named below the folder given.

#include "azure/az_commands.hpp"

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using quenda::AzArgs;
using quenda::AzDialect;

std::vector<std::pair<std::string, AzArgs>> rowsOf(AzDialect d, const std::string& folder) {
    using namespace quenda;
    const std::string app = "quenda check app";
    const std::string id = "00000000-0000-0000-0000-000000000001";
    const std::string url = "https://192.0.2.10/vrx/";
    const std::string graph = "https://graph.microsoft.com";
    const std::string domainServices =
        "/subscriptions/00000000-0000-0000-0000-000000000002/resourceGroups/rg/providers/Microsoft.AAD/domainServices/"
        "aadds.example.org";
    std::vector<std::pair<std::string, AzArgs>> rows = {
        {"sign-in", SignInArgs("admin@example.org", "not-a-password")},
        {"sign-out", SignOutArgs()},
        {"app id lookup, short", AppIdLookupArgs(d, app, TsvOption::Short)},
        {"app id lookup, long", AppIdLookupArgs(d, app, TsvOption::Long)},
        {"service-principal create", ServicePrincipalCreateArgs(id)},
        {"service-principal id lookup", ServicePrincipalIdLookupArgs(d, app)},
        {"service-principal SCIM id lookup", ServicePrincipalScimIdLookupArgs(d, app)},
        {"app address update", AppUpdateArgs(id, AppAddressOptions(d, url))},
        {"group create", GroupCreateArgs("VRX Operator", "VRX.Operator")},
        {"user id lookup", UserIdLookupArgs(d, "admin@example.org")},
        {"group member add", GroupMemberAddArgs("AAD DC Administrators", id)},
        {"user display-name lookup", UserDisplayNameLookupArgs("admin@example.org")},
        {"graph access token", GraphAccessTokenArgs(graph)},
        {"resource-group list", ResourceGroupListArgs()},
        {"resource-group create", ResourceGroupCreateArgs("westeurope", "rg")},
        {"deployment create", DeploymentCreateArgs(d, "rg", folder + "/template.json", folder + "/parameters.json", "template")},
        {"deployment operation list", DeploymentOperationListArgs(d, "rg", "template")},
        {"deployment show", DeploymentShowArgs(d, "rg", "template")},
        {"domain-services id lookup", DomainServicesIdLookupArgs("rg", "aadds.example.org")},
        {"secure-LDAP address lookup", SecureLdapAddressLookupArgs(d, domainServices)},
        {"managed domain show", ManagedDomainShowArgs(domainServices)},
        {"secure-LDAP certificate upload", SecureLdapCertificateUploadArgs(domainServices)},
        {"subscription list", SubscriptionListArgs()},
        {"managed domain list", ManagedDomainListArgs("")},
        {"managed domain list, another subscription", ManagedDomainListArgs("00000000-0000-0000-0000-000000000003")},
        {"provider resource types", ProviderResourceTypesArgs("Microsoft.AAD")},
        {"caller permissions", CallerPermissionsArgs("rg")},
        {"directory roles", SignedInDirectoryRolesArgs(graph)},
    };
    if (d == AzDialect::Classic) {
        rows.push_back({"app create", AppCreateArgs(app, url)});
        rows.push_back({"first service-principal id lookup", FirstServicePrincipalIdLookupArgs(app)});
        rows.push_back({"service-principal tag add", ServicePrincipalTagAddArgs(id, "SomeTag")});
    } else {
        rows.push_back({"app instantiate", AppInstantiateArgs(graph, app)});
        rows.push_back({"app audience update",
                        AppUpdateArgs(id, {"--sign-in-audience", "AzureADMultipleOrgs", "--web-home-page-url", url})});
        rows.push_back({"service principal of an application", ServicePrincipalOfAppLookupArgs(id)});
        rows.push_back({"group id lookup", GroupIdLookupArgs("AAD DC Administrators")});
        rows.push_back({"group member check", GroupMemberCheckArgs(id, id)});
        rows.push_back({"provider state", ProviderStateArgs("Microsoft.AAD")});
        rows.push_back({"version", VersionArgs()});
        rows.push_back({"account show", AccountShowArgs()});
        rows.push_back({"location list", LocationListArgs()});
        rows.push_back({"user show", UserShowArgs("admin@example.org")});
        rows.push_back({"provider register", ProviderRegisterArgs("Microsoft.AAD")});
        rows.push_back({"service-principal tags read", ServicePrincipalTagsReadArgs(graph, id)});
        rows.push_back({"service-principal tags write", ServicePrincipalTagsWriteArgs(graph, id, R"({"tags":["A"]})")});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: az-rows FOLDER\n";
        return 2;
    }
    for (auto [dialect, name] : {std::pair{AzDialect::Classic, "classic"}, std::pair{AzDialect::Graph, "graph"}}) {
        for (const auto& [row, args] : rowsOf(dialect, argv[1])) {
            nlohmann::json line{{"dialect", name}, {"row", row}, {"args", args}};
            if (row == "secure-LDAP certificate upload") {
                line["input"] = quenda::SecureLdapCertificateUploadBody("TUlJQ0FnPT0=", "not-a-password");
            }
            std::cout << line.dump() << '\n';
        }
    }
    return 0;
}
