#include "check/az_checks.hpp"

#include "azure/az_account.hpp"
#include "azure/az_commands.hpp"
#include "azure/az_launch.hpp"
#include "azure/az_release.hpp"
#include "azure/az_settings.hpp"
#include "azure/azure_cli.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/next_steps.hpp"
#include "config/config_store.hpp"
#include "azure/resource_groups.hpp"
#include "azure/tsv_lines.hpp"
#include "core/process_runner.hpp"
#include "core/started_async.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"

#include <future>

namespace quenda {
namespace {

constexpr const char* AzCheck = "az";

// `az version`'s "azure-cli" member, or the failure line when az did not run or named none.
[[nodiscard]] std::expected<std::string, CheckResult> releaseOf(const ProcessOutcome& version) {
    if (!version.started) {
        return std::unexpected(CheckFail(AzCheck, "not found on PATH (" + version.startError + ")", InstallAzAdvice));
    }
    if (!version.Succeeded()) {
        return std::unexpected(CheckFail(AzCheck, "az version failed: " + FirstLineOf(version.err),
                                         "run az version to see why"));
    }
    if (auto release = AzureCliReleaseOf(version.out)) return std::move(*release);
    return std::unexpected(CheckFail(AzCheck, "az version names no azure-cli release", "run az version to see why"));
}

// What a run would give the rows, judged against what this release takes. Auto is never wrong
// about the release it read; a release it cannot read makes it fall back on classic, a warning.
[[nodiscard]] CheckResult dialectCheck(const ProcessOutcome& version, const std::string& releaseText) {
    auto fixed = FixedAzDialect();
    if (!fixed) return CheckFail(AzDialectKey, fixed.error().Text(), "set it to auto, classic or graph");
    if (!*fixed) {
        const AzDialectChoice choice = ChooseAzDialect(version);
        if (!choice.releaseRead) {
            return CheckWarn(AzDialectKey, "auto: classic, as " + choice.reason,
                             "set AZ_CLI_DIALECT by hand: graph for 2.37 and later");
        }
        return CheckOk(AzDialectKey,
                       std::string("auto: ") + AzDialectName(choice.dialect) + ", as az " + releaseText + " takes");
    }
    const auto release = ParseAzRelease(releaseText);
    if (!release) {
        return CheckWarn(AzDialectKey, "az " + JsonQuote(releaseText) + " is a release quenda cannot read",
                         "set AZ_CLI_DIALECT by hand: graph for 2.37 and later");
    }
    const AzDialect needed = TakesGraphDialect(*release) ? AzDialect::Graph : AzDialect::Classic;
    const char* neededName = AzDialectName(needed);
    if (**fixed != needed) {
        return CheckWarn(AzDialectKey,
                         std::string("is ") + AzDialectName(**fixed) + ", but az " + releaseText + " takes the " +
                             neededName + " argument lists",
                         std::string("set AZ_CLI_DIALECT: ") + neededName + ", or auto");
    }
    return CheckOk(AzDialectKey, std::string(neededName) + ", as az " + releaseText + " takes");
}

[[nodiscard]] CheckResult signInCheck(const Result<std::string>& shown) {
    if (!shown) return CheckFail(AzSignInCheck, "not signed in: " + FirstLineOf(shown.error().Text()), "run az login");
    // Read as the workflows read the account they act in.
    const std::optional<AzAccount> account = ParseAzAccount(*shown);
    if (!account) return CheckFail(AzSignInCheck, "az account show printed no account", "run az login");
    const std::string& name = account->subscriptionName;
    return CheckOk(AzSignInCheck, "tenant " + account->tenantId + ", subscription " + JsonQuote(name.empty() ? "?" : name));
}

[[nodiscard]] CheckResult resourceGroupCheck(const Result<std::string>& groups, const std::string& group,
                                             const std::string& location) {
    if (!groups) {
        return CheckFail("RESOURCE_GROUP", "cannot be looked up: " + FirstLineOf(groups.error().Text()),
                         "run az group list to see why");
    }
    // As deploy-azure judges it: it creates the group unless the list names it.
    if (ResourceGroupListed(*groups, group)) return CheckOk("RESOURCE_GROUP", JsonQuote(group) + " exists");
    return CheckOk("RESOURCE_GROUP", JsonQuote(group) + " will be created in " + JsonQuote(location));
}

[[nodiscard]] CheckResult locationCheck(const Result<std::string>& locations, const std::string& location) {
    if (!locations) {
        return CheckFail("LOCATION", "cannot be looked up: " + FirstLineOf(locations.error().Text()),
                         "run az account list-locations to see why");
    }
    for (const std::string& name : TsvLines(*locations)) {
        if (name == location) return CheckOk("LOCATION", JsonQuote(location) + " is a location of the subscription");
    }
    return CheckFail("LOCATION", JsonQuote(location) + " is no location of the subscription",
                     "choose a name that az account list-locations --query [].name -o tsv prints");
}

}  // namespace

bool SignedIn(const std::vector<CheckResult>& azResults) {
    for (const CheckResult& result : azResults) {
        if (result.label == AzSignInCheck) return result.status == CheckResult::Status::Ok;
    }
    return false;
}

std::vector<CheckResult> RunAzChecks(const ConfigStore& config, const ChildDeadline& bound) {
    auto mode = ConfiguredLoginMode();
    // Auto signs in with whatever session az holds, so check looks at it as a run would.
    const bool lookAtSession = mode && *mode != AzureLoginMode::Password;
    const std::string group(TrimUnicodeSpace(config.GetString("RESOURCE_GROUP")));
    const std::string location(TrimUnicodeSpace(config.GetString("LOCATION")));

    // Each call costs about a second: all of them start at once, and are judged together. With
    // AZ_CLI_DIALECT=auto the look-ups wait for the release, which the run asks only once.
    auto version = StartedAsync([bound] { return AzureCLIInstance().VersionAnswer(bound); });
    std::future<Result<std::string>> account, groups, locations;
    if (lookAtSession) {
        account = StartedAsync([bound] { return ExecuteCmdWithin(AccountShowArgs(), bound); });
        groups = StartedAsync([bound] { return ExecuteCmdWithin(ResourceGroupListArgs(), bound); });
        locations = StartedAsync([bound] { return ExecuteCmdWithin(LocationListArgs(), bound); });
    }

    std::vector<CheckResult> results;
    const ProcessOutcome versionAnswer = version.get();
    auto release = releaseOf(versionAnswer);
    if (!release) {
        results.push_back(release.error());
        return results;  // the futures' destructors wait for their calls, which fail as well
    }
    results.push_back(CheckOk(AzCheck, "azure-cli " + *release));
    results.push_back(dialectCheck(versionAnswer, *release));
    if (!mode) {
        results.push_back(CheckFail(AzureLoginModeKey, mode.error().Text(), "set it to auto, password or session"));
        return results;
    }
    if (!lookAtSession) {
        results.push_back(CheckWarn(AzSignInCheck, "not checked: quenda signs in itself",
                                    "with AZURE_LOGIN_MODE: auto or session, check also looks at the tenant"));
        return results;
    }
    const Result<std::string> signedIn = account.get();
    if (!signedIn && *mode == AzureLoginMode::Auto) {
        // Not wrong in itself: the run signs in with the password, as before auto. But Azure now
        // refuses that sign-in to accounts that must use multi-factor authentication.
        results.push_back(CheckWarn(AzSignInCheck,
                                    "az holds no session: quenda will sign in with az login -u -p "
                                    "(AZURE_LOGIN_MODE=auto), which Azure refuses where multi-factor "
                                    "authentication is required",
                                    "run az login first; check then also looks at the tenant"));
        return results;
    }
    results.push_back(signInCheck(signedIn));
    if (!signedIn) return results;
    results.push_back(resourceGroupCheck(groups.get(), group, location));
    results.push_back(locationCheck(locations.get(), location));
    return results;
}

}  // namespace quenda
