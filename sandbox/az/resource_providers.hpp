#pragma once
// The subscription's resource providers: `az provider show` (registration state and resource
// types) and `az provider register`, and whether a deployment may use a namespace. A new
// subscription has registered none of them in the sandbox; the tenant keeps each registration,
// and a registration under way (QUENDA_SANDBOX_REGISTRATION_LOOKS) ends after its looks.

#include "az/call.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace quenda::sandbox {

[[nodiscard]] int ProviderShow(Call& call);
[[nodiscard]] int ProviderRegister(Call& call);

// Whether a deployment of a resource in the namespace needs it registered first: Microsoft.AAD
// only, which is not registered in a new subscription (entra-docs: docs/identity/domain-services/
// template-create-instance.md registers it before deploying).
[[nodiscard]] bool NeedsRegistration(nlohmann::json& doc, const std::string& providerNamespace);

// What a template deployment does for each namespace its resources use: "When you deploy an
// Azure Resource Manager template or Bicep file, Azure automatically registers the resource
// providers defined in the template" (learn.microsoft.com, azure-resource-manager/management/
// resource-providers-and-types, "Register resource provider").
void RegisterForDeployment(nlohmann::json& doc, const std::string& providerNamespace);

}  // namespace quenda::sandbox
