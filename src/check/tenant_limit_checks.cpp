#include "check/tenant_limit_checks.hpp"

#include "azure/az_commands.hpp"
#include "azure/az_settings.hpp"
#include "azure/domain_services_prerequisites.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/tsv_lines.hpp"
#include "base/ascii_case.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "core/started_async.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <utility>

namespace quenda {
namespace {

using nlohmann::json;

constexpr const char* DomainCheck = "managed domain in the tenant";
constexpr const char* RegionCheck = "Domain Services region";
constexpr const char* DirectoryRolesLabel = "directory roles";
constexpr const char* AzureRoleLabel = "Azure role";

// The Microsoft Entra roles Microsoft asks for to enable Domain Services: Application
// Administrator and Groups Administrator (entra-docs: docs/identity/domain-services/
// template-create-instance.md, Prerequisites), or Global Administrator, which holds both. By
// template id, which is the same in every tenant and survives a role's renaming (entra-docs:
// docs/identity/role-based-access-control/permissions-reference.md, "All roles").
constexpr const char* GlobalAdministrator = "62e90394-69f5-4237-9190-012177145e10";
constexpr const char* ApplicationAdministrator = "9b895d92-2cd3-44c7-9d02-a6ac2d5ea5c3";
constexpr const char* GroupsAdministrator = "fdd7a751-b60b-444a-984c-02652fe8fa1c";
constexpr const char* DirectoryRolesAdvice =
    "Microsoft asks for Application Administrator and Groups Administrator, or Global Administrator "
    "(activate them first where Privileged Identity Management holds them)";

// What deploy-azure's template does in the resource group: the deployment itself and the three
// kinds of resource it makes (share/quenda/templates/aadds-ldaps.json). Domain Services
// Contributor grants all four, as do Contributor and Owner (MicrosoftDocs/azure-docs:
// articles/role-based-access-control/built-in-roles/identity.md, built-in-roles/general.md);
// Microsoft asks for Domain Services Contributor (template-create-instance.md).
constexpr const char* DeploymentActions[] = {
    "Microsoft.Resources/deployments/write",
    "Microsoft.AAD/domainServices/write",
    "Microsoft.Network/virtualNetworks/write",
    "Microsoft.Network/networkSecurityGroups/write",
};
constexpr const char* AzureRoleAdvice = "Microsoft asks for Domain Services Contributor (or Contributor) there";

// One managed domain per Microsoft Entra tenant (entra-docs: docs/identity/domain-services/
// network-considerations.md, "you can only deploy one managed domain per Microsoft Entra
// tenant"); a second is refused only when its deployment ends.
constexpr const char* OneDomainAdvice =
    "a tenant has one managed domain: use that one (its RESOURCE_GROUP and DOMAIN_NAME, with az account set "
    "--subscription), or delete it before deploy-azure";

[[nodiscard]] std::string limitErrorLine(const Error& error) { return FirstLineOf(error.Text()); }

// The parts of a resource id: /subscriptions/{s}/resourceGroups/{g}/providers/{ns}/{type}/{name}.
struct ResourceId {
    std::string resourceGroup;
    std::string name;
};

[[nodiscard]] std::optional<ResourceId> parseResourceId(const std::string& id) {
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= id.size();) {
        const std::size_t slash = id.find('/', from);
        const std::size_t end = slash == std::string::npos ? id.size() : slash;
        if (end > from) parts.push_back(id.substr(from, end - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    // ARM compares the segments' keys without regard to case.
    if (parts.size() != 8 || AsciiLower(parts[0]) != "subscriptions" || AsciiLower(parts[2]) != "resourcegroups" ||
        AsciiLower(parts[4]) != "providers") {
        return std::nullopt;
    }
    return ResourceId{parts[3], parts[7]};
}

[[nodiscard]] std::string domainInWords(const std::string& id, const std::string& subscription) {
    const auto parts = parseResourceId(id);
    if (!parts) return JsonQuote(id);
    return JsonQuote(parts->name) + " (resource group " + JsonQuote(parts->resourceGroup) +
           (subscription.empty() ? std::string() : ", subscription " + JsonQuote(subscription)) + ")";
}

// Whether any entry of a permission list grants action: each entry is one role's actions less its
// own notActions, never another's ("NotActions is not a deny rule": MicrosoftDocs/azure-docs
// articles/role-based-access-control/role-definitions.md).
[[nodiscard]] bool granted(const json& permissions, const std::string& action) {
    auto anyMatch = [&action](const json& patterns) {
        if (!patterns.is_array()) return false;
        return std::ranges::any_of(
            patterns, [&](const json& p) { return p.is_string() && ActionMatches(p.get<std::string>(), action); });
    };
    return std::ranges::any_of(permissions, [&](const json& entry) {
        return entry.is_object() && anyMatch(entry.value("actions", json())) &&
               !anyMatch(entry.value("notActions", json()));
    });
}

}  // namespace

bool ActionMatches(std::string_view pattern, std::string_view action) {
    // "Permission strings are case-insensitive" and "a wildcard (*) extends a permission to
    // everything that matches the action string you provide" (MicrosoftDocs/azure-docs:
    // articles/role-based-access-control/custom-roles.md): a glob whose star crosses slashes.
    const std::string p = AsciiLower(pattern);
    const std::string a = AsciiLower(action);
    std::size_t pi = 0, ai = 0, star = std::string::npos, resume = 0;
    while (ai < a.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            resume = ai;
        } else if (pi < p.size() && p[pi] == a[ai]) {
            ++pi;
            ++ai;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ai = ++resume;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::string RegionName(std::string_view displayName) {
    // As Terraform's providers compare them (hashicorp/go-azure-helpers:
    // resourcemanager/location/normalize.go): lower case, blanks removed.
    std::string name = AsciiLower(displayName);
    std::erase(name, ' ');
    return name;
}

std::optional<std::vector<AzSubscription>> OtherSubscriptionsOfTenant(std::string_view accountList) {
    const json list = json::parse(accountList, nullptr, false);
    if (!list.is_array()) return std::nullopt;
    auto text = [](const json& entry, const char* member) {
        const auto found = entry.find(member);
        return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    std::string tenant;
    for (const json& entry : list) {
        if (entry.is_object() && entry.value("isDefault", false) == true) tenant = text(entry, "tenantId");
    }
    if (tenant.empty()) return std::nullopt;
    std::vector<AzSubscription> others;
    for (const json& entry : list) {
        if (!entry.is_object() || entry.value("isDefault", false) == true) continue;
        // az lists the subscriptions of every tenant the account signed in to; another tenant's
        // managed domain is no obstacle.
        if (AsciiLower(text(entry, "tenantId")) != AsciiLower(tenant) || text(entry, "id").empty()) continue;
        others.push_back({text(entry, "id"), text(entry, "name")});
    }
    return others;
}

CheckResult ManagedDomainCheck(const std::vector<ManagedDomainListing>& listings,
                               const std::optional<std::string>& subscriptionsUnlisted,
                               const std::string& resourceGroup, const std::string& domain) {
    std::vector<std::string> others;
    std::vector<std::string> unlisted;
    bool own = false;
    for (const ManagedDomainListing& listing : listings) {
        if (!listing.ids) {
            unlisted.push_back((listing.subscription.empty() ? std::string("the current subscription")
                                                             : "subscription " + JsonQuote(listing.subscription)) +
                               ": " + limitErrorLine(listing.ids.error()));
            continue;
        }
        for (const std::string& id : TsvLines(*listing.ids)) {
            const auto parts = parseResourceId(id);
            // Resource groups and the domain's DNS name compare without regard to case in ARM.
            if (listing.subscription.empty() && parts &&
                AsciiLower(parts->resourceGroup) == AsciiLower(resourceGroup) &&
                AsciiLower(parts->name) == AsciiLower(domain)) {
                own = true;
                continue;
            }
            others.push_back(domainInWords(id, listing.subscription));
        }
    }
    if (!others.empty()) {
        std::string list;
        for (const std::string& other : others) list += (list.empty() ? "" : "; ") + other;
        return CheckFail(DomainCheck, list + (others.size() == 1 ? " is" : " are") + " there already", OneDomainAdvice);
    }
    if (subscriptionsUnlisted) unlisted.push_back("the other subscriptions: " + *subscriptionsUnlisted);
    if (!unlisted.empty()) {
        std::string list;
        for (const std::string& what : unlisted) list += (list.empty() ? "" : "; ") + what;
        return CheckWarn(DomainCheck, "cannot be looked up in " + list,
                         "see that no other managed domain is in the tenant: " + std::string(OneDomainAdvice));
    }
    const std::size_t count = listings.size();
    const std::string where = count == 1 ? "the one subscription the account sees"
                                         : "the " + std::to_string(count) + " subscriptions the account sees";
    if (own) return CheckOk(DomainCheck, JsonQuote(domain) + " only, this configuration's own, in " + where);
    return CheckOk(DomainCheck, "none yet in " + where);
}

CheckResult DomainServicesRegionCheck(const Result<std::string>& resourceTypes, const std::string& location) {
    if (location.empty()) return CheckFail(RegionCheck, "LOCATION is not set", "set it to a region such as westeurope");
    if (!resourceTypes) {
        return CheckWarn(RegionCheck, "cannot be looked up: " + limitErrorLine(resourceTypes.error()),
                         "run az provider show --namespace Microsoft.AAD to see why");
    }
    const json types = json::parse(*resourceTypes, nullptr, false);
    const json* domainServices = nullptr;
    if (types.is_array()) {
        for (const json& type : types) {
            if (type.is_object() && type.value("resourceType", json()).is_string() &&
                AsciiLower(type["resourceType"].get<std::string>()) == "domainservices") {
                domainServices = &type;
            }
        }
    }
    if (domainServices == nullptr || !domainServices->value("locations", json()).is_array()) {
        return CheckWarn(RegionCheck, "Microsoft.AAD names no regions for domainServices",
                         "run az provider show --namespace Microsoft.AAD to see why");
    }
    // The provider names its regions by their display names ("West Europe"): the way to list the
    // regions of one resource type (learn.microsoft.com, "Resource providers and resource types",
    // "View valid locations for a resource type").
    std::string names;
    for (const json& offered : (*domainServices)["locations"]) {
        if (!offered.is_string()) continue;
        const std::string name = RegionName(offered.get<std::string>());
        if (name == RegionName(location)) {
            return CheckOk(RegionCheck, "Microsoft.AAD/domainServices is offered in " + JsonQuote(location) + " (" +
                                            offered.get<std::string>() + ")");
        }
        names += (names.empty() ? "" : ", ") + name;
    }
    return CheckFail(
        RegionCheck, "Microsoft.AAD/domainServices is not offered in " + JsonQuote(location),
        "set LOCATION to a region that offers it: " + (names.empty() ? std::string("none is listed") : names));
}

CheckResult DirectoryRolesCheck(const Result<std::string>& roles) {
    if (!roles) {
        return CheckWarn(DirectoryRolesLabel, "cannot be read: " + limitErrorLine(roles.error()), DirectoryRolesAdvice);
    }
    const json list = json::parse(*roles, nullptr, false);
    if (!list.is_array()) {
        return CheckWarn(DirectoryRolesLabel, "cannot be read: Graph sent no list", DirectoryRolesAdvice);
    }
    bool global = false, applications = false, groups = false;
    std::string held;
    for (const json& role : list) {
        // Graph sends an object it may not show with no more than its type and id ("limited
        // information": microsoft-graph-docs-contrib, api-reference/v1.0/api/
        // user-list-transitivememberof.md): which role it is cannot be told then.
        if (!role.is_object() || !role.value("roleTemplateId", json()).is_string()) {
            return CheckWarn(DirectoryRolesLabel, "cannot be read: Graph did not say which roles they are",
                             DirectoryRolesAdvice);
        }
        const std::string id = AsciiLower(role["roleTemplateId"].get<std::string>());
        global = global || id == GlobalAdministrator;
        applications = applications || id == ApplicationAdministrator;
        groups = groups || id == GroupsAdministrator;
        const json name = role.value("displayName", json());
        held += (held.empty() ? "" : ", ") + (name.is_string() ? name.get<std::string>() : id);
    }
    if (global) return CheckOk(DirectoryRolesLabel, "Global Administrator");
    if (applications && groups) {
        return CheckOk(DirectoryRolesLabel, "Application Administrator and Groups Administrator");
    }
    return CheckFail(
        DirectoryRolesLabel,
        "neither Global Administrator nor both Application Administrator and Groups Administrator (holds " +
            (held.empty() ? std::string("none") : held) + ")",
        DirectoryRolesAdvice);
}

CheckResult AzureRoleCheck(const Result<std::string>& permissions, const std::string& resourceGroup) {
    const std::string where = "resource group " + JsonQuote(resourceGroup);
    if (!permissions) {
        const std::string why = permissions.error().Text();
        if (why.find("ResourceGroupNotFound") != std::string::npos) {
            // Azure answers for a scope that exists only; deploy-azure makes the group first, which
            // takes more than Domain Services Contributor grants (built-in-roles/identity.md: no
            // resourceGroups/write).
            return CheckWarn(AzureRoleLabel, "cannot be read before " + where + " exists",
                             "deploy-azure creates it, which takes Contributor or Owner on the subscription");
        }
        return CheckWarn(AzureRoleLabel, "cannot be read in " + where + ": " + limitErrorLine(permissions.error()),
                         AzureRoleAdvice);
    }
    const json list = json::parse(*permissions, nullptr, false);
    if (!list.is_array()) {
        return CheckWarn(AzureRoleLabel, "cannot be read in " + where + ": az sent no list", AzureRoleAdvice);
    }
    std::string missing;
    for (const char* action : DeploymentActions) {
        if (!granted(list, action)) missing += (missing.empty() ? "" : ", ") + std::string(action);
    }
    if (missing.empty()) return CheckOk(AzureRoleLabel, "may deploy the managed domain and its network in " + where);
    return CheckFail(AzureRoleLabel, "may not in " + where + ": " + missing,
                     "ask for Domain Services Contributor or Contributor on " + where + " or its subscription");
}

// Each limit is read from Azure by itself rather than from `az deployment group what-if`: what-if
// predicts what a deployment would change, not whether Azure refuses it an hour in, and its result
// "may contain false positive predictions" (Azure/azure-cli PR 33943, the notice az prints).
std::vector<CheckResult> RunTenantLimitChecks(const ConfigStore& config, const ChildDeadline& bound) {
    // As the tenant's other checks: the session there is (auto's included), in the graph dialect.
    auto mode = ConfiguredLoginMode();
    if (!mode || *mode == AzureLoginMode::Password) return {};
    auto dialect = ConfiguredAzDialect(bound);
    if (!dialect || *dialect != AzDialect::Graph) return {};
    const std::string group(TrimUnicodeSpace(config.GetString("RESOURCE_GROUP")));
    const std::string domain(TrimUnicodeSpace(config.GetString("DOMAIN_NAME")));
    const std::string location(TrimUnicodeSpace(config.GetString("LOCATION")));
    const std::string graphBase = config.GetString("GRAPH_BASE_ADDRESS");

    // The current subscription's domains need no list of subscriptions: they start with the rest.
    auto current = StartedAsync([bound] { return ExecuteCmdWithin(ManagedDomainListArgs({}), bound); });
    auto subscriptions = StartedAsync([bound] { return ExecuteCmdWithin(SubscriptionListArgs(), bound); });
    auto region =
        StartedAsync([bound] { return ExecuteCmdWithin(ProviderResourceTypesArgs(DomainServicesProvider), bound); });
    auto directoryRoles =
        StartedAsync([bound, graphBase] { return ExecuteCmdWithin(SignedInDirectoryRolesArgs(graphBase), bound); });
    // An empty group would make a URL of another scope.
    std::optional<std::future<Result<std::string>>> azureRole;
    if (!group.empty()) {
        azureRole = StartedAsync([bound, group] { return ExecuteCmdWithin(CallerPermissionsArgs(group), bound); });
    }

    std::optional<std::string> unlisted;
    std::vector<AzSubscription> others;
    if (const Result<std::string> listed = subscriptions.get(); !listed) {
        unlisted = limitErrorLine(listed.error());
    } else if (auto found = OtherSubscriptionsOfTenant(*listed)) {
        others = std::move(*found);
    } else {
        unlisted = "az account list named no current subscription";
    }
    std::vector<ManagedDomainListing> listings;
    listings.push_back({std::string(), current.get()});
    // Each az is a Python process of some 100 MB: an account that sees dozens of subscriptions
    // gets them listed a few at a time rather than all at once.
    constexpr std::size_t AtOnce = 8;
    for (std::size_t from = 0; from < others.size(); from += AtOnce) {
        std::vector<std::future<Result<std::string>>> lookups;
        for (std::size_t i = from; i < std::min(others.size(), from + AtOnce); ++i) {
            lookups.push_back(StartedAsync(
                [bound, id = others[i].id] { return ExecuteCmdWithin(ManagedDomainListArgs(id), bound); }));
        }
        for (std::size_t i = 0; i < lookups.size(); ++i) {
            const AzSubscription& other = others[from + i];
            listings.push_back({other.name.empty() ? other.id : other.name, lookups[i].get()});
        }
    }

    return {ManagedDomainCheck(listings, unlisted, group, domain), DomainServicesRegionCheck(region.get(), location),
            DirectoryRolesCheck(directoryRoles.get()),
            azureRole ? AzureRoleCheck(azureRole->get(), group)
                      : CheckWarn(AzureRoleLabel, "cannot be read: RESOURCE_GROUP is not set", AzureRoleAdvice)};
}

}  // namespace quenda
