#include "az/access_roles.hpp"

#include "az/graph_rest.hpp"
#include "base/ascii_case.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

// Built-in directory roles by their template ids, the same in every tenant (entra-docs:
// docs/identity/role-based-access-control/permissions-reference.md, "All roles").
struct DirectoryRole {
    const char* name;
    const char* templateId;
};
constexpr DirectoryRole KnownDirectoryRoles[] = {
    {"Global Administrator", "62e90394-69f5-4237-9190-012177145e10"},
    {"Application Administrator", "9b895d92-2cd3-44c7-9d02-a6ac2d5ea5c3"},
    {"Groups Administrator", "fdd7a751-b60b-444a-984c-02652fe8fa1c"},
    {"Cloud Application Administrator", "158c047a-c907-4556-b7ef-446551a6b5f7"},
    {"Directory Readers", "88d8e3e3-8f55-4a1e-953a-9b9898b8876b"},
};

// The built-in Azure roles' permissions as ARM lists them (MicrosoftDocs/azure-docs:
// articles/role-based-access-control/built-in-roles/general.md for Owner, Contributor and
// Reader; built-in-roles/identity.md for Domain Services Contributor, of whose actions those on
// Microsoft.Insights are left out here).
json permissionsOf(const std::string& role) {
    auto entry = [](std::vector<std::string> actions, std::vector<std::string> notActions) {
        return json{{"actions", actions},
                    {"notActions", notActions},
                    {"dataActions", json::array()},
                    {"notDataActions", json::array()}};
    };
    if (role == "Owner") return json::array({entry({"*"}, {})});
    if (role == "Contributor") {
        return json::array({entry(
            {"*"}, {"Microsoft.Authorization/*/Delete", "Microsoft.Authorization/*/Write",
                    "Microsoft.Authorization/elevateAccess/Action", "Microsoft.Blueprint/blueprintAssignments/write",
                    "Microsoft.Blueprint/blueprintAssignments/delete", "Microsoft.Compute/galleries/share/action",
                    "Microsoft.Purview/consents/write", "Microsoft.Purview/consents/delete"})});
    }
    if (role == "Reader") return json::array({entry({"*/read"}, {})});
    if (role == "Domain Services Contributor") {
        return json::array({entry({"Microsoft.Authorization/*/read",
                                   "Microsoft.Resources/deployments/read",
                                   "Microsoft.Resources/deployments/write",
                                   "Microsoft.Resources/deployments/delete",
                                   "Microsoft.Resources/deployments/cancel/action",
                                   "Microsoft.Resources/deployments/validate/action",
                                   "Microsoft.Resources/deployments/operations/read",
                                   "Microsoft.Resources/deployments/operationstatuses/read",
                                   "Microsoft.Resources/subscriptions/resourceGroups/read",
                                   "Microsoft.AAD/register/action",
                                   "Microsoft.AAD/unregister/action",
                                   "Microsoft.AAD/domainServices/*",
                                   "Microsoft.Network/register/action",
                                   "Microsoft.Network/virtualNetworks/read",
                                   "Microsoft.Network/virtualNetworks/write",
                                   "Microsoft.Network/virtualNetworks/delete",
                                   "Microsoft.Network/virtualNetworks/subnets/read",
                                   "Microsoft.Network/virtualNetworks/subnets/write",
                                   "Microsoft.Network/virtualNetworks/subnets/join/action",
                                   "Microsoft.Network/networkSecurityGroups/read",
                                   "Microsoft.Network/networkSecurityGroups/write",
                                   "Microsoft.Network/networkSecurityGroups/delete",
                                   "Microsoft.Network/networkSecurityGroups/join/action",
                                   "Microsoft.Network/networkSecurityGroups/securityRules/read",
                                   "Microsoft.Network/networkSecurityGroups/securityRules/write"},
                                  {})});
    }
    return json::array();  // "none": no role at all there
}

bool isGet(const Call& call) { return !call.Has("--method") || AsciiLower(call.Get("--method")) == "get"; }

// %XX escapes of a URL's path back to their bytes.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

int DirectoryRoles(Call& call, const std::string& url) {
    if (!isGet(call)) {
        return FailRest("Method Not Allowed", "Request_BadRequest", "The sandbox reads roles with GET only.");
    }
    // The cast needs the advanced query: "ConsistencyLevel: eventual. This header and $count are
    // required when using ... OData cast" (microsoft-graph-docs-contrib: api-reference/v1.0/api/
    // user-list-transitivememberof.md).
    const auto headers = call.GetAll("--headers");
    const bool eventual = std::ranges::find(headers, "ConsistencyLevel=eventual") != headers.end();
    if (!eventual || url.find("$count=true") == std::string::npos) {
        return FailRest("Bad Request", "Request_UnsupportedQuery",
                        "The OData cast needs ConsistencyLevel: eventual and $count=true (the sandbox holds Graph "
                        "to its documented requirement).");
    }
    const std::vector<std::string> steered = SteeredDirectoryRoles();
    if (steered == std::vector<std::string>{"unreadable"}) {
        return FailRest("Forbidden", "Authorization_RequestDenied",
                        "Insufficient privileges to complete the operation.");
    }
    json roles = json::array();
    if (steered != std::vector<std::string>{"none"}) {
        for (const std::string& name : steered) {
            if (name == "limited") {
                // What Graph answers for objects the caller may not read: type and id alone.
                roles.push_back({{"@odata.type", "#microsoft.graph.directoryRole"}, {"id", call.State().NewId()}});
                continue;
            }
            const auto* known =
                std::ranges::find_if(KnownDirectoryRoles, [&](const auto& r) { return r.name == name; });
            if (known == std::end(KnownDirectoryRoles)) {
                return Call::Fail(
                    fmt::format("the sandbox knows no directory role '{}' (QUENDA_SANDBOX_DIRECTORY_ROLES)", name));
            }
            roles.push_back({{"@odata.type", "#microsoft.graph.directoryRole"},
                             {"id", call.State().NewId()},
                             {"displayName", known->name},
                             {"roleTemplateId", known->templateId}});
        }
    }
    return call.Emit(
        {{"@odata.context", "https://graph.microsoft.com/v1.0/$metadata#directoryRoles(displayName,roleTemplateId)"},
         {"@odata.count", roles.size()},
         {"value", roles}});
}

int CallerPermissions(Call& call, const std::string& url) {
    if (!isGet(call)) {
        return FailRest("Method Not Allowed", "MethodNotAllowed", "The sandbox reads permissions with GET only.");
    }
    const std::string scope = url.substr(0, url.find(PermissionsPath));
    const std::string marker = "/resourceGroups/";
    const auto at = scope.find(marker);
    const std::string subscription = scope.substr(0, at);
    if (at == std::string::npos || subscription != fmt::format("/subscriptions/{}", SandboxSubscriptionId)) {
        return FailRest(
            "Not Found", "InvalidResourceType",
            fmt::format("the sandbox answers permissions for its subscription's resource groups only, not {}", scope));
    }
    if (SteeredAzureRole() == "unreadable") {
        return FailRest(
            "Forbidden", "AuthorizationFailed",
            fmt::format("The client does not have authorization to perform action "
                        "'Microsoft.Authorization/permissions/read' over scope '{}' or the scope is invalid.",
                        scope));
    }
    const std::string group = percentDecoded(scope.substr(at + marker.size()));
    // ARM reads resource group names without regard to case.
    const auto& groups = call.Doc()["resourceGroups"];
    const bool exists = std::ranges::any_of(
        groups, [&](const json& g) { return AsciiLower(g.value("name", std::string())) == AsciiLower(group); });
    if (!exists) {
        return FailRest("Not Found", "ResourceGroupNotFound",
                        fmt::format("Resource group '{}' could not be found.", group));
    }
    return call.Emit({{"value", permissionsOf(SteeredAzureRole())}});
}

}  // namespace quenda::sandbox
