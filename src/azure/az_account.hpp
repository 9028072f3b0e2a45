#pragma once
// The account az works in: its tenant and subscription, as `az account show` and `az login`
// print them, and the line that tells the user where a workflow is about to make things.

#include <optional>
#include <string>
#include <string_view>

namespace quenda {

struct AzAccount {
    std::string tenantId;
    std::string subscriptionName;
    std::string subscriptionId;
    std::string userName{};  // "user"."name": who az is signed in as (an application's id for a service principal)
};

// `az account show`'s JSON object, or `az login`'s list of subscriptions, of which az goes on
// with the one marked "isDefault" (or the only one). A subscription member that is missing or not
// text stays empty; anything else (no JSON, no such subscription, no tenant) gives none.
[[nodiscard]] std::optional<AzAccount> ParseAzAccount(std::string_view json);

// One line for standard error before a workflow makes anything: "<command> acts in tenant T,
// subscription "S" (ID)", then ", resource group "G"" when resourceGroup is not empty; an id az
// did not give shows as "?". Without an account, the line says it could not be read. Names from
// outside are quoted as JSON, so the line stays one line whatever az printed.
[[nodiscard]] std::string ActingInLine(std::string_view command, const std::optional<AzAccount>& account,
                                       std::string_view resourceGroup);

}  // namespace quenda
