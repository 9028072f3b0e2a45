#include "check/tenant_checks.hpp"

#include "azure/az_commands.hpp"
#include "azure/az_settings.hpp"
#include "azure/directory_objects.hpp"
#include "azure/domain_services_prerequisites.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/object_ids.hpp"
#include "config/config_store.hpp"
#include "core/started_async.hpp"
#include "azure/role_groups.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"

#include <fmt/format.h>

#include <future>
#include <optional>

namespace quenda {
namespace {

using Lookup = Result<std::optional<std::string>>;

[[nodiscard]] std::string firstLine(const Error& error) { return FirstLineOf(error.Text()); }

[[nodiscard]] CheckResult providerCheck(const Result<std::string>& state) {
    if (!state) {
        return CheckFail(DomainServicesProvider, "cannot be looked up: " + firstLine(state.error()),
                         "run az provider show --namespace Microsoft.AAD to see why");
    }
    const std::string value = TrimBlankSpace(*state);
    if (value == "Registered") return CheckOk(DomainServicesProvider, "is registered");
    return CheckWarn(DomainServicesProvider, "is " + JsonQuote(value.empty() ? "not registered" : value),
                     "deploy-azure registers it");
}

// What to do about a look-up by name that gave no one object, as its error's code says.
[[nodiscard]] std::string lookUpAdvice(const Error& error, const char* kind) {
    if (error.Code() == LookUpFailure::Ambiguous) return fmt::format("leave one {} of that name", kind);
    if (error.Code() == LookUpFailure::NotAnId) {
        return fmt::format("Azure's object ids are GUIDs: look at the {} in the Azure portal", kind);
    }
    return "az could not look it up: see its message";
}

[[nodiscard]] CheckResult servicePrincipalCheck(const Result<std::string>& ids) {
    constexpr const char* Check = "Domain Controller Services";
    if (!ids) return CheckFail(Check, "cannot be looked up: " + firstLine(ids.error()), "run az ad sp list to see why");
    if (TrimBlankSpace(*ids).empty()) return CheckWarn(Check, "has no service principal", "deploy-azure makes it");
    return CheckOk(Check, "has a service principal");
}

[[nodiscard]] CheckResult administratorsCheck(const Lookup& group) {
    if (!group) return CheckFail(DomainAdministratorsGroup, firstLine(group.error()), lookUpAdvice(group.error(), "group"));
    if (!*group) return CheckWarn(DomainAdministratorsGroup, "does not exist", "deploy-azure makes it");
    return CheckOk(DomainAdministratorsGroup, "exists");
}

[[nodiscard]] CheckResult userCheck(const std::string& login, const Result<std::string>& user) {
    constexpr const char* Check = "AZURE_ADMIN_LOGIN_NAME";
    if (!user) {
        return CheckFail(Check, JsonQuote(login) + " is no user of the tenant: " + firstLine(user.error()),
                         "give the user principal name of the administrator");
    }
    return CheckOk(Check, JsonQuote(login) + " is a user of the tenant");
}

[[nodiscard]] CheckResult applicationCheck(const std::string& name, const Lookup& app) {
    if (!app) return CheckFail("APP_NAME", firstLine(app.error()), lookUpAdvice(app.error(), "application"));
    if (!*app) return CheckOk("APP_NAME", JsonQuote(name) + " does not exist yet: deploy-app makes it");
    return CheckOk("APP_NAME", JsonQuote(name) + " exists: deploy-app reuses it");
}

// One line for the nine, or a failure for each name that two groups share.
[[nodiscard]] std::vector<CheckResult> roleGroupChecks(std::vector<std::future<Lookup>>& lookups) {
    std::vector<CheckResult> failures;
    std::string existing, missing;
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        const Lookup found = lookups[i].get();
        if (!found) {
            failures.push_back(CheckFail("role groups", firstLine(found.error()), lookUpAdvice(found.error(), "group")));
            continue;
        }
        std::string& list = *found ? existing : missing;
        list += (list.empty() ? "" : ", ") + std::string(RoleGroups[i]);
    }
    if (!failures.empty()) return failures;
    std::string detail;
    if (!existing.empty()) detail = "exist: " + existing;
    if (!missing.empty()) detail += (detail.empty() ? "" : "; ") + std::string("deploy-azure -g makes: ") + missing;
    return {CheckOk("role groups", detail)};
}

}  // namespace

std::vector<CheckResult> RunTenantChecks(const ConfigStore& config, const ChildDeadline& bound) {
    // Without a session (the password mode signs in only when a run does) there is nothing to
    // look at; auto's session is looked at, and these lines are dropped when it has none.
    auto mode = ConfiguredLoginMode();
    if (!mode || *mode == AzureLoginMode::Password) return {};
    auto dialect = ConfiguredAzDialect(bound);
    if (!dialect || *dialect != AzDialect::Graph) return {};
    const std::string login(TrimUnicodeSpace(config.GetString("AZURE_ADMIN_LOGIN_NAME")));
    const std::string app = config.GetString("APP_NAME");

    auto provider = StartedAsync([bound] { return ExecuteCmdWithin(ProviderStateArgs(DomainServicesProvider), bound); });
    auto principal = StartedAsync(
        [bound] { return ExecuteCmdWithin(ServicePrincipalOfAppLookupArgs(DomainControllerServicesAppId), bound); });
    auto administrators = StartedAsync([bound] { return FindGroup(DomainAdministratorsGroup, bound); });
    std::optional<std::future<Result<std::string>>> user;
    if (!login.empty()) user = StartedAsync([login, bound] { return ExecuteCmdWithin(UserShowArgs(login), bound); });
    std::optional<std::future<Lookup>> application;
    if (!app.empty()) application = StartedAsync([app, bound] { return FindApplication(app, bound); });
    std::vector<std::future<Lookup>> roleGroups;
    for (const char* group : RoleGroups) {
        roleGroups.push_back(StartedAsync([group, bound] { return FindGroup(group, bound); }));
    }

    std::vector<CheckResult> results = {providerCheck(provider.get()), servicePrincipalCheck(principal.get()),
                                        administratorsCheck(administrators.get())};
    results.push_back(user ? userCheck(login, user->get())
                           : CheckFail("AZURE_ADMIN_LOGIN_NAME", "is not set", "give the administrator's user principal name"));
    results.push_back(application ? applicationCheck(app, application->get())
                                  : CheckFail("APP_NAME", "is not set", "name the application deploy-app makes"));
    for (CheckResult& result : roleGroupChecks(roleGroups)) results.push_back(std::move(result));
    return results;
}

}  // namespace quenda
