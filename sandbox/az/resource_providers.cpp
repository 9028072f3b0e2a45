#include "az/resource_providers.hpp"

#include "az/regions.hpp"
#include "base/ascii_case.hpp"

#include <fmt/format.h>

#include <iostream>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

// The tenant's entry of a namespace, which ARM reads without regard to case; null when none.
json* entryOf(json& doc, const std::string& providerNamespace) {
    if (!doc["providers"].is_object()) doc["providers"] = json::object();
    for (auto& [name, state] : doc["providers"].items()) {
        if (AsciiLower(name) == AsciiLower(providerNamespace)) return &state;
    }
    return nullptr;
}

std::string stateOf(json& doc, const std::string& providerNamespace) {
    const json* state = entryOf(doc, providerNamespace);
    return state != nullptr ? state->get<std::string>() : "NotRegistered";
}

// How many more looks a registration under way reports "Registering".
json& looksLeft(json& doc) {
    if (!doc["providerRegistrationLooks"].is_object()) doc["providerRegistrationLooks"] = json::object();
    return doc["providerRegistrationLooks"];
}

// The resource types a namespace offers, each with the display names of its regions, as ARM
// lists them whether or not the subscription has registered the namespace. Only Microsoft.AAD's
// domain services are modelled.
json resourceTypesOf(const std::string& providerNamespace) {
    if (AsciiLower(providerNamespace) != "microsoft.aad") return json::array();
    json regions = json::array();
    for (const Region& region : SandboxRegions) {
        if (OffersDomainServices(region.name)) regions.push_back(region.displayName);
    }
    return json::array(
        {{{"resourceType", "domainServices"},
          {"locations", regions},
          {"apiVersions", json::array({"2025-06-01", "2022-12-01", "2021-05-01", "2020-01-01"})}},
         {{"resourceType", "locations"}, {"locations", json::array()}, {"apiVersions", json::array({"2022-12-01"})}},
         {{"resourceType", "operations"}, {"locations", json::array()}, {"apiVersions", json::array({"2022-12-01"})}}});
}

}  // namespace

int ProviderShow(Call& call) {
    const std::string providerNamespace = call.Get("--namespace");
    std::string state = stateOf(call.Doc(), providerNamespace);
    if (state == "Registering") {
        // Each look is a step of the registration under way; the one after the last finds it done.
        json& left = looksLeft(call.Doc())[providerNamespace];
        const int looks = left.is_number_integer() ? left.get<int>() : 0;
        if (looks <= 0) {
            *entryOf(call.Doc(), providerNamespace) = state = "Registered";
            looksLeft(call.Doc()).erase(providerNamespace);
        } else {
            left = looks - 1;
        }
    }
    return call.Emit({{"id", fmt::format("/subscriptions/{}/providers/{}", SandboxSubscriptionId, providerNamespace)},
                      {"namespace", providerNamespace},
                      {"registrationPolicy", "RegistrationRequired"},
                      {"registrationState", state},
                      {"resourceTypes", resourceTypesOf(providerNamespace)}});
}

int ProviderRegister(Call& call) {
    const std::string providerNamespace = call.Get("--namespace");
    // --wait looks until the registration is done (azure-cli 2.45 resource/custom.py
    // _update_provider), so it ends registered however many looks that takes.
    const int looks = call.Has("--wait") ? 0 : RegistrationLooks();
    json* entry = entryOf(call.Doc(), providerNamespace);
    if (entry == nullptr || *entry != "Registered") {
        call.Doc()["providers"][providerNamespace] = looks > 0 ? "Registering" : "Registered";
        if (looks > 0) {
            looksLeft(call.Doc())[providerNamespace] = looks;
        } else {
            looksLeft(call.Doc()).erase(providerNamespace);
        }
    }
    // Without --wait today's releases say that it goes on.
    if (!call.Has("--wait") && call.Mode() == Dialect::Graph) {
        std::cerr << fmt::format(
            "WARNING: Registering is still on-going. You can monitor using 'az provider show -n {}'\n",
            providerNamespace);
    }
    return 0;
}

bool NeedsRegistration(json& doc, const std::string& providerNamespace) {
    return AsciiLower(providerNamespace) == "microsoft.aad" && stateOf(doc, providerNamespace) != "Registered";
}

void RegisterForDeployment(json& doc, const std::string& providerNamespace) {
    if (json* entry = entryOf(doc, providerNamespace)) {
        *entry = "Registered";
    } else {
        doc["providers"][providerNamespace] = "Registered";
    }
    looksLeft(doc).erase(providerNamespace);
}

}  // namespace quenda::sandbox
