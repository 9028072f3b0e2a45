#include "azure/domain_services_prerequisites.hpp"

#include "azure/az_commands.hpp"
#include "azure/directory_objects.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/lag_retry.hpp"
#include "base/text_trim.hpp"
#include "core/main_logger.hpp"

#include <fmt/format.h>

namespace quenda {

namespace {

// What the provider show row says after a registration that did not end in time.
std::string stateAfterTimeOut() {
    auto state = ExecuteCmdWithin(ProviderStateArgs(DomainServicesProvider), ChildDeadline::PerCall(ReadOnlyCallBound));
    if (!state) return "its registration state could not be read (" + FirstLineOf(state.error().Text()) + ")";
    return fmt::format("Azure reports its registration state \"{}\"", TrimBlankSpace(*state));
}

Result<void> registerProvider() {
    const std::string state = TrimBlankSpace(TRY(ExecuteCmd(ProviderStateArgs(DomainServicesProvider))));
    if (state == "Registered") return {};
    // Without it the deployment is refused with MissingSubscriptionRegistration. `--wait` polls
    // for as long as the registration takes, which the user would otherwise wait through in
    // silence.
    const ChildDeadline bound = ChildDeadline::PerCall(ProviderRegistrationBound);
    MainLoggerInstance().Infof(
        "Registering the resource provider {} in the subscription: Azure takes a few minutes, quenda waits at most {}",
        DomainServicesProvider, bound.LengthText());
    auto registered = ExecuteCmdWithin(ProviderRegisterArgs(DomainServicesProvider), bound);
    if (!registered && bound.FirstUnanswered()) {
        return Fail(fmt::format("az provider register did not end within {}; {}: see az provider show --namespace {}",
                                bound.LengthText(), stateAfterTimeOut(), DomainServicesProvider));
    }
    if (!registered) return std::unexpected(std::move(registered).error());
    MainLoggerInstance().Infof("Registered the resource provider {} in the subscription", DomainServicesProvider);
    return {};
}

Result<std::optional<std::string>> domainControllerServicesPrincipal() {
    std::string ids = TrimBlankSpace(TRY(ExecuteCmd(ServicePrincipalOfAppLookupArgs(DomainControllerServicesAppId))));
    if (ids.empty()) return std::nullopt;
    return ids;
}

Result<void> createDomainControllerServicesPrincipal() {
    if (TRY(domainControllerServicesPrincipal())) return {};
    TRY(ExecuteCmd(ServicePrincipalCreateArgs(DomainControllerServicesAppId)));
    // Until Graph lists it, the next run's look-up would not find it and would make a second one.
    const std::string what = fmt::format("the service principal of Domain Controller Services ({})",
                                         DomainControllerServicesAppId);
    if (!TRY(AwaitListed(domainControllerServicesPrincipal, what))) {
        return Fail(fmt::format("Azure made {} but did not list it within {} seconds", what, LagBound.count()));
    }
    MainLoggerInstance().Infof("Created the service principal of Domain Controller Services ({})",
                               DomainControllerServicesAppId);
    return {};
}

Result<void> createAdministratorsGroup() {
    if (TRY(EnsureGroup(DomainAdministratorsGroup)) == GroupOutcome::Created) {
        MainLoggerInstance().Infof("Created Azure Active Directory Group '{}' for the managed domain's administrators",
                                   DomainAdministratorsGroup);
    }
    return {};
}

Result<void> withContext(Result<void> step, const std::string& context) {
    if (!step) return Fail(Error::Wrap(context, std::move(step).error()));
    return {};
}

}  // namespace

Result<void> EnsureDomainServicesPrerequisites() {
    TRY(withContext(registerProvider(),
                    fmt::format("failed in registering the resource provider {}", DomainServicesProvider)));
    TRY(withContext(createDomainControllerServicesPrincipal(),
                    "failed in creating the service principal of Domain Controller Services"));
    TRY(withContext(createAdministratorsGroup(), fmt::format("failed in creating group: {}", DomainAdministratorsGroup)));
    return {};
}

}  // namespace quenda
