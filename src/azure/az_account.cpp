#include "azure/az_account.hpp"

#include "base/json_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quenda {

namespace {

[[nodiscard]] std::string stringMember(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

[[nodiscard]] AzAccount accountOf(const nlohmann::json& subscription) {
    auto user = subscription.find("user");
    return {.tenantId = stringMember(subscription, "tenantId"),
            .subscriptionName = stringMember(subscription, "name"),
            .subscriptionId = stringMember(subscription, "id"),
            .userName = user != subscription.end() && user->is_object() ? stringMember(*user, "name") : std::string()};
}

// The subscription az goes on with after a sign-in: the one marked as its default, or the only one.
[[nodiscard]] const nlohmann::json* defaultSubscription(const nlohmann::json& subscriptions) {
    for (const nlohmann::json& subscription : subscriptions) {
        if (!subscription.is_object()) continue;
        auto isDefault = subscription.find("isDefault");
        if (isDefault != subscription.end() && isDefault->is_boolean() && isDefault->get<bool>()) return &subscription;
    }
    if (subscriptions.size() == 1 && subscriptions.front().is_object()) return &subscriptions.front();
    return nullptr;
}

// Azure's ids are GUIDs and read best bare; anything else is quoted, so that it cannot pass for one.
[[nodiscard]] std::string shownId(const std::string& id) {
    if (id.empty()) return "?";
    const bool plain = std::ranges::all_of(id, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
    return plain ? id : JsonQuote(id);
}

}  // namespace

std::optional<AzAccount> ParseAzAccount(std::string_view json) {
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    const nlohmann::json* chosen = document.is_object()  ? &document
                                   : document.is_array() ? defaultSubscription(document)
                                                         : nullptr;
    if (chosen == nullptr) return std::nullopt;
    AzAccount account = accountOf(*chosen);
    // Every account az holds is in a tenant: without one, this is not an account.
    if (account.tenantId.empty()) return std::nullopt;
    return account;
}

std::string ActingInLine(std::string_view command, const std::optional<AzAccount>& account,
                         std::string_view resourceGroup) {
    std::string line(command);
    line += " acts in ";
    if (!account) {
        if (!resourceGroup.empty()) line += "resource group " + JsonQuote(resourceGroup) + " of ";
        return line + "the account az is signed in to, which could not be read";
    }
    line += "tenant " + shownId(account->tenantId) + ", subscription " + JsonQuote(account->subscriptionName) + " (" +
            shownId(account->subscriptionId) + ")";
    if (!resourceGroup.empty()) line += ", resource group " + JsonQuote(resourceGroup);
    return line;
}

}  // namespace quenda
