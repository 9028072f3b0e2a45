#include "azure/az_account.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenda {
namespace {

TEST(AzAccount, ReadsTheAccountAzGoesOnWith) {
    struct Case {
        const char* name;
        std::string json;
        std::optional<AzAccount> want;
    };
    const AzAccount dev{.tenantId = "t-1", .subscriptionName = "Dev", .subscriptionId = "s-1"};
    const Case cases[] = {
        {"az account show", R"({"id": "s-1", "isDefault": true, "name": "Dev", "tenantId": "t-1"})", dev},
        {"az login: the default, wherever it is in the list",
         R"([{"id": "s-0", "isDefault": false, "name": "Prod", "tenantId": "t-0"},)"
         R"( {"id": "s-1", "isDefault": true, "name": "Dev", "tenantId": "t-1"}])",
         dev},
        {"az login: the only one, unmarked", R"([{"id": "s-1", "name": "Dev", "tenantId": "t-1"}])", dev},
        // az would ask which one; there is no telling which it goes on with.
        {"az login: several, none marked",
         R"([{"id": "s-0", "name": "Prod", "tenantId": "t-0"}, {"id": "s-1", "name": "Dev", "tenantId": "t-1"}])",
         std::nullopt},
        {"a tenant-level account: the subscription members are what az says",
         R"js({"id": "t-1", "name": "N/A(tenant level account)", "tenantId": "t-1"})js",
         AzAccount{.tenantId = "t-1", .subscriptionName = "N/A(tenant level account)", .subscriptionId = "t-1"}},
        {"members of the wrong type stay empty", R"({"id": 7, "name": null, "tenantId": "t-1"})",
         AzAccount{.tenantId = "t-1", .subscriptionName = "", .subscriptionId = ""}},
        {"no tenant", R"({"id": "s-1", "name": "Dev"})", std::nullopt},
        {"an empty list", "[]", std::nullopt},
        {"a scripted answer that is no JSON", "signed in\n", std::nullopt},
        {"nothing", "", std::nullopt},
        {"a list of texts", R"(["t-1"])", std::nullopt},
        {"the user az is signed in as",
         R"({"id": "s-1", "name": "Dev", "tenantId": "t-1", "user": {"name": "admin@example.org", "type": "user"}})",
         AzAccount{.tenantId = "t-1", .subscriptionName = "Dev", .subscriptionId = "s-1", .userName = "admin@example.org"}},
        {"a user that is no object", R"({"tenantId": "t-1", "user": "admin@example.org"})",
         AzAccount{.tenantId = "t-1", .subscriptionName = "", .subscriptionId = ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AzAccount> got = ParseAzAccount(c.json);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->tenantId, c.want->tenantId);
        EXPECT_EQ(got->subscriptionName, c.want->subscriptionName);
        EXPECT_EQ(got->subscriptionId, c.want->subscriptionId);
        EXPECT_EQ(got->userName, c.want->userName);
    }
}

TEST(AzAccount, TheLineNamesWhereTheRunActsOnOneLine) {
    const AzAccount account{.tenantId = "5a4db0c5-7e7a-4000-8000-000000000002",
                            .subscriptionName = "Pay-As-You-Go",
                            .subscriptionId = "0b1f6471-1bf0-4dda-aec3-111122223333"};
    struct Case {
        const char* name;
        std::optional<AzAccount> account;
        std::string resourceGroup;
        std::string want;
    };
    const Case cases[] = {
        {"with a resource group", account, "rg-vrx",
         "deploy-azure acts in tenant 5a4db0c5-7e7a-4000-8000-000000000002, subscription \"Pay-As-You-Go\" "
         "(0b1f6471-1bf0-4dda-aec3-111122223333), resource group \"rg-vrx\""},
        {"without one", account, "",
         "deploy-azure acts in tenant 5a4db0c5-7e7a-4000-8000-000000000002, subscription \"Pay-As-You-Go\" "
         "(0b1f6471-1bf0-4dda-aec3-111122223333)"},
        {"the account not read", std::nullopt, "rg-vrx",
         "deploy-azure acts in resource group \"rg-vrx\" of the account az is signed in to, which could not be read"},
        {"the account not read, no resource group", std::nullopt, "",
         "deploy-azure acts in the account az is signed in to, which could not be read"},
        // Whatever az printed, the line stays one line and an odd id cannot pass for a GUID.
        {"names from outside are quoted",
         AzAccount{.tenantId = "t\n1", .subscriptionName = "Dev\"\nok", .subscriptionId = ""}, "rg \x1b",
         "deploy-azure acts in tenant \"t\\n1\", subscription \"Dev\\\"\\nok\" (?), resource group \"rg \\u001b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActingInLine("deploy-azure", c.account, c.resourceGroup), c.want);
    }
}

}  // namespace
}  // namespace quenda
