#include "az/resource_providers.hpp"

#include "base/ascii_case.hpp"

#include <fmt/format.h>

#include <iostream>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

// The tenant's entry of a namespace, which ARM reads without regard to case; null when none.
const json* entryOf(const json& doc, const std::string& providerNamespace) {
    static const json none = json::object();
    for (const auto& [name, state] : (doc.contains("providers") ? doc["providers"] : none).items()) {
        if (AsciiLower(name) == AsciiLower(providerNamespace)) return &state;
    }
    return nullptr;
}

std::string stateOf(const json& doc, const std::string& providerNamespace) {
    const json* state = entryOf(doc, providerNamespace);
    return state != nullptr ? state->get<std::string>() : "NotRegistered";
}

}  // namespace

int ProviderShow(Call& call) {
    const std::string providerNamespace = call.Get("--namespace");
    return call.Emit({{"id", fmt::format("/subscriptions/{}/providers/{}", SandboxSubscriptionId, providerNamespace)},
                      {"namespace", providerNamespace},
                      {"registrationPolicy", "RegistrationRequired"},
                      {"registrationState", stateOf(call.Doc(), providerNamespace)},
                      {"resourceTypes", json::array()}});
}

int ProviderRegister(Call& call) {
    const std::string providerNamespace = call.Get("--namespace");
    // The sandbox registers at once; without --wait today's releases still say that it goes on
    // (azure-cli 2.45 resource/custom.py _update_provider).
    if (entryOf(call.Doc(), providerNamespace) == nullptr) call.Doc()["providers"][providerNamespace] = "Registered";
    if (!call.Has("--wait") && call.Mode() == Dialect::Graph) {
        std::cerr << fmt::format("WARNING: Registering is still on-going. You can monitor using 'az provider show -n {}'\n",
                                 providerNamespace);
    }
    return 0;
}

bool NeedsRegistration(const json& doc, const std::string& providerNamespace) {
    return AsciiLower(providerNamespace) == "microsoft.aad" && stateOf(doc, providerNamespace) != "Registered";
}

}  // namespace quenda::sandbox
