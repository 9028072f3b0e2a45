#pragma once
// The subscription's resource providers: `az provider show` and `az provider register`, and
// whether a deployment may use a namespace. A new subscription has registered none of them in
// the sandbox; the tenant keeps each registration.

#include "az/call.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace quenda::sandbox {

[[nodiscard]] int ProviderShow(Call& call);
[[nodiscard]] int ProviderRegister(Call& call);

// Whether a deployment of a resource in the namespace is refused until the namespace is
// registered: Microsoft.AAD only, which Azure never registers by itself (entra-docs:
// docs/identity/domain-services/template-create-instance.md registers it before deploying).
[[nodiscard]] bool NeedsRegistration(const nlohmann::json& doc, const std::string& providerNamespace);

}  // namespace quenda::sandbox
