#pragma once
// The checks of limits that a deployment meets only late, read through az's own session: one
// managed domain in a tenant, a region that offers Domain Services, and the roles the signed-in
// account holds in the directory and on the resource group. Each would otherwise surface as a
// failed deployment an hour into deploy-azure.

#include "base/error.hpp"
#include "checklist/check_result.hpp"
#include "core/child_deadline.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenda {

class ConfigStore;

// In the graph dialect with az's own session (not the password mode), like the tenant's other
// checks. Every look-up starts at once, each within bound; those of the tenant's other
// subscriptions as soon as az has listed them, so that the common case of one subscription costs
// no call after another.
[[nodiscard]] std::vector<CheckResult> RunTenantLimitChecks(const ConfigStore& config, const ChildDeadline& bound);

// ---- the rules, from az's answers ----

// A subscription of the signed-in account's tenant, as az account list names it.
struct AzSubscription {
    std::string id;
    std::string name;
};

// The subscriptions of the current one's tenant other than the current one, from az account
// list's JSON; nothing when the answer is no list or names no current subscription.
[[nodiscard]] std::optional<std::vector<AzSubscription>> OtherSubscriptionsOfTenant(std::string_view accountList);

// One subscription's managed domains: az's ids, one a line, or why they could not be listed.
struct ManagedDomainListing {
    std::string subscription;  // its name for a line; empty for the current subscription
    Result<std::string> ids;
};

// FAIL for a managed domain that is not this configuration's own (RESOURCE_GROUP and
// DOMAIN_NAME in the current subscription); warn when a subscription's domains, or the other
// subscriptions, could not be listed; ok otherwise.
[[nodiscard]] CheckResult ManagedDomainCheck(const std::vector<ManagedDomainListing>& listings,
                                             const std::optional<std::string>& subscriptionsUnlisted,
                                             const std::string& resourceGroup, const std::string& domain);

// Whether Microsoft.AAD/domainServices is offered in location (a name such as "westeurope"),
// from the provider's resource types as az provider show prints them (display names).
[[nodiscard]] CheckResult DomainServicesRegionCheck(const Result<std::string>& resourceTypes,
                                                    const std::string& location);

// The signed-in account's directory roles, from Graph's list of them.
[[nodiscard]] CheckResult DirectoryRolesCheck(const Result<std::string>& roles);

// What the signed-in account may do in the resource group, from ARM's permissions there.
[[nodiscard]] CheckResult AzureRoleCheck(const Result<std::string>& permissions, const std::string& resourceGroup);

// An ARM action string against a permission's pattern: case-insensitive, "*" standing for any
// run of characters.
[[nodiscard]] bool ActionMatches(std::string_view pattern, std::string_view action);

// A region's display name as its name: "West Europe" -> "westeurope".
[[nodiscard]] std::string RegionName(std::string_view displayName);

}  // namespace quenda
