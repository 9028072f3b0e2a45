#pragma once
// What a first managed domain needs in the tenant that its template deployment does not create
// (Entra Domain Services, "Create a managed domain using an Azure Resource Manager template"):
// the Microsoft.AAD resource provider registered in the subscription, a service principal of
// Microsoft's "Domain Controller Services" application, and the "AAD DC Administrators" group.

#include "base/error.hpp"

#include <chrono>

namespace quenda {

inline constexpr const char* DomainServicesProvider = "Microsoft.AAD";
inline constexpr const char* DomainControllerServicesAppId = "2565bd9d-da50-47d4-8b85-4c97f669dc36";
inline constexpr const char* DomainAdministratorsGroup = "AAD DC Administrators";

// How long `az provider register --wait` may take. A registration usually ends within a few
// minutes, but az polls it every 10 seconds with no limit (azure-cli 2.45 `_update_provider`),
// and registrations left "Registering" for hours have been seen (hashicorp/terraform-provider-
// azurerm issue 23195): ten minutes is well past the usual, and the run then ends naming the
// state rather than hanging.
inline constexpr std::chrono::minutes ProviderRegistrationBound{10};

// Graph dialect: looks at each of the three and makes only what is missing, with an info line
// for each thing made (and one before the provider's registration, which takes minutes); the
// first failure is returned with what was being done as its context.
[[nodiscard]] Result<void> EnsureDomainServicesPrerequisites();

}  // namespace quenda
