#include "check/tenant_limit_checks.hpp"

#include "config/config_store.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using testing::Exited;

Result<std::string> answered(std::string text) { return text; }
Result<std::string> refused(std::string error) { return std::unexpected(Error::Plain(std::move(error))); }

const std::string Own =
    "/subscriptions/s-1/resourceGroups/rg-vrx/providers/Microsoft.AAD/domainServices/aadds.example.org";
const std::string Other =
    "/subscriptions/s-1/resourceGroups/rg-old/providers/Microsoft.AAD/domainServices/old.example.org";

TEST(ActionMatches, StarsStandForAnyRunAndCaseIsIgnored) {
    struct Case {
        const char* pattern;
        const char* action;
        bool want;
    };
    const Case cases[] = {
        {"*", "Microsoft.AAD/domainServices/write", true},
        {"Microsoft.AAD/*", "Microsoft.AAD/domainServices/write", true},
        {"microsoft.aad/DOMAINSERVICES/*", "Microsoft.AAD/domainServices/write", true},
        {"*/read", "Microsoft.AAD/domainServices/write", false},
        {"*/read", "Microsoft.AAD/domainServices/read", true},
        {"Microsoft.Authorization/*/Write", "Microsoft.Authorization/roleAssignments/write", true},
        {"Microsoft.Authorization/*/Write", "Microsoft.AAD/domainServices/write", false},
        {"Microsoft.AAD/domainServices/write", "Microsoft.AAD/domainServices/write/extra", false},
        {"Microsoft.AAD/domainServices", "Microsoft.AAD/domainServices/write", false},
        {"", "Microsoft.AAD/domainServices/write", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.action);
        EXPECT_EQ(ActionMatches(c.pattern, c.action), c.want);
    }
}

TEST(OtherSubscriptionsOfTenant, TheCurrentTenantsOthersOnly) {
    const std::string list = R"([
        {"id": "s-1", "name": "Current", "tenantId": "T-1", "isDefault": true},
        {"id": "s-2", "name": "Second", "tenantId": "t-1", "isDefault": false},
        {"id": "s-3", "name": "Elsewhere", "tenantId": "t-9", "isDefault": false},
        {"id": "s-4", "tenantId": "t-1"}])";
    const auto others = OtherSubscriptionsOfTenant(list);
    ASSERT_TRUE(others.has_value());
    ASSERT_EQ(others->size(), 2u);
    EXPECT_EQ((*others)[0].id, "s-2");
    EXPECT_EQ((*others)[0].name, "Second");
    EXPECT_EQ((*others)[1].id, "s-4");
    for (const char* unreadable : {"", "{}", R"([{"id": "s-1", "tenantId": "t-1"}])"}) {
        SCOPED_TRACE(unreadable);
        EXPECT_FALSE(OtherSubscriptionsOfTenant(unreadable).has_value());
    }
}

TEST(ManagedDomainCheck, AnyDomainButTheConfigurationsOwnFails) {
    struct Case {
        const char* name;
        std::vector<ManagedDomainListing> listings;
        std::optional<std::string> unlisted;
        Status want;
        std::string detail;
    };
    const Case cases[] = {
        {"none", {{"", answered("")}}, std::nullopt, Status::Ok, "none yet in the one subscription the account sees"},
        // A re-run of deploy-azure redeploys it.
        {"its own, names compared without case",
         {{"",
           answered(
               "/subscriptions/s-1/resourcegroups/RG-VRX/providers/Microsoft.AAD/domainServices/AADDS.example.org\n")},
          {"Second", answered("")}},
         std::nullopt,
         Status::Ok,
         "\"aadds.example.org\" only, this configuration's own, in the 2 subscriptions"},
        {"another in the current subscription",
         {{"", answered(Own + "\n" + Other + "\n")}},
         std::nullopt,
         Status::Fail,
         "\"old.example.org\" (resource group \"rg-old\") is there already"},
        // Never the configuration's own, whatever its group and name.
        {"one of that name in another subscription",
         {{"", answered("")},
          {"Second", answered("/subscriptions/s-2/resourceGroups/rg-vrx/providers/Microsoft.AAD/"
                              "domainServices/aadds.example.org\n")}},
         std::nullopt,
         Status::Fail,
         "\"aadds.example.org\" (resource group \"rg-vrx\", subscription \"Second\") is there already"},
        {"a failed listing does not hide a domain found elsewhere",
         {{"", refused("ERROR: AuthorizationFailed")}, {"Second", answered(Other + "\n")}},
         std::nullopt,
         Status::Fail,
         "old.example.org"},
        {"a subscription that cannot be listed",
         {{"", answered("")}, {"Second", refused("ERROR: AuthorizationFailed\nmore")}},
         std::nullopt,
         Status::Warn,
         "cannot be looked up in subscription \"Second\": ERROR: AuthorizationFailed"},
        {"the other subscriptions unlisted",
         {{"", answered(Own + "\n")}},
         std::string("ERROR: no"),
         Status::Warn,
         "the other subscriptions: ERROR: no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult line = ManagedDomainCheck(c.listings, c.unlisted, "rg-vrx", "aadds.example.org");
        EXPECT_EQ(line.label, "managed domain in the tenant");
        EXPECT_EQ(line.status, c.want) << line.detail;
        EXPECT_NE(line.detail.find(c.detail), std::string::npos) << line.detail;
    }
}

TEST(DomainServicesRegionCheck, TheProvidersRegionsByName) {
    const std::string types = R"([{"resourceType": "locations", "locations": ["Brazil South"]},
        {"resourceType": "domainServices", "locations": ["West Europe", "East US 2", 7]}])";
    struct Case {
        const char* name;
        Result<std::string> answer;
        std::string location;
        Status want;
        std::string detail;
    };
    const Case cases[] = {
        {"offered", answered(types), "westeurope", Status::Ok, "offered in \"westeurope\" (West Europe)"},
        {"a digit in the name", answered(types), "eastus2", Status::Ok, "(East US 2)"},
        // Another resource type's regions do not count.
        {"not offered", answered(types), "brazilsouth", Status::Fail, "is not offered in \"brazilsouth\""},
        {"no such type", answered(R"([{"resourceType": "operations", "locations": []}])"), "westeurope", Status::Warn,
         "names no regions"},
        {"not JSON", answered("West Europe\n"), "westeurope", Status::Warn, "names no regions"},
        {"az failed", refused("ERROR: boom"), "westeurope", Status::Warn, "cannot be looked up: ERROR: boom"},
        {"no location", answered(types), "", Status::Fail, "LOCATION is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult line = DomainServicesRegionCheck(c.answer, c.location);
        EXPECT_EQ(line.status, c.want) << line.detail;
        EXPECT_NE(line.detail.find(c.detail), std::string::npos) << line.detail;
    }
    EXPECT_EQ(DomainServicesRegionCheck(answered(types), "brazilsouth").advice,
              "set LOCATION to a region that offers it: westeurope, eastus2");
}

TEST(DirectoryRolesCheck, GlobalAdministratorOrBothOthers) {
    auto role = [](const char* id, const char* name) {
        return std::string(R"({"roleTemplateId": ")") + id + R"(", "displayName": ")" + name + "\"}";
    };
    const std::string global = role("62e90394-69f5-4237-9190-012177145e10", "Global Administrator");
    const std::string apps = role("9b895d92-2cd3-44c7-9d02-a6ac2d5ea5c3", "Application Administrator");
    const std::string groups = role("FDD7A751-B60B-444A-984C-02652FE8FA1C", "Groups Administrator");
    struct Case {
        const char* name;
        Result<std::string> answer;
        Status want;
        std::string detail;
    };
    const Case cases[] = {
        {"global", answered("[" + global + "]"), Status::Ok, "Global Administrator"},
        {"both others, an id in capitals", answered("[" + apps + "," + groups + "]"), Status::Ok,
         "Application Administrator and Groups Administrator"},
        {"one of the two", answered("[" + apps + "]"), Status::Fail, "(holds Application Administrator)"},
        {"none", answered("[]"), Status::Fail, "(holds none)"},
        // Graph's limited information: type and id, no template.
        {"roles Graph does not name", answered(R"([{"@odata.type": "#microsoft.graph.directoryRole", "id": "r-1"}])"),
         Status::Warn, "did not say which roles"},
        {"not a list", answered("{}"), Status::Warn, "sent no list"},
        {"refused", refused("ERROR: Forbidden(...)\nmore"), Status::Warn, "cannot be read: ERROR: Forbidden(...)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult line = DirectoryRolesCheck(c.answer);
        EXPECT_EQ(line.label, "directory roles");
        EXPECT_EQ(line.status, c.want) << line.detail;
        EXPECT_NE(line.detail.find(c.detail), std::string::npos) << line.detail;
    }
}

TEST(AzureRoleCheck, EveryActionOfTheDeploymentMustBeGranted) {
    struct Case {
        const char* name;
        Result<std::string> answer;
        Status want;
        std::string detail;
    };
    const Case cases[] = {
        {"owner", answered(R"([{"actions": ["*"], "notActions": []}])"), Status::Ok, "may deploy the managed domain"},
        {"contributor", answered(R"([{"actions": ["*"], "notActions": ["Microsoft.Authorization/*/Write"]}])"),
         Status::Ok, "may deploy"},
        {"domain services contributor",
         answered(R"([{"actions": ["Microsoft.Resources/deployments/write", "Microsoft.AAD/domainServices/*",
                                   "Microsoft.Network/virtualNetworks/write",
                                   "Microsoft.Network/networkSecurityGroups/write"]}])"),
         Status::Ok, "may deploy"},
        {"reader", answered(R"([{"actions": ["*/read"], "notActions": []}])"), Status::Fail,
         "may not in resource group \"rg-vrx\": Microsoft.Resources/deployments/write, "
         "Microsoft.AAD/domainServices/write, Microsoft.Network/virtualNetworks/write, "
         "Microsoft.Network/networkSecurityGroups/write"},
        {"a role that excludes the domain", answered(R"([{"actions": ["*"], "notActions": ["Microsoft.AAD/*"]}])"),
         Status::Fail, ": Microsoft.AAD/domainServices/write"},
        // One role's notActions take nothing from another role.
        {"two roles", answered(R"([{"actions": ["*"], "notActions": ["Microsoft.AAD/*"]},
                                   {"actions": ["Microsoft.AAD/domainServices/write"], "notActions": []}])"),
         Status::Ok, "may deploy"},
        {"no role there", answered("[]"), Status::Fail, "may not"},
        {"no group yet", refused(R"(ERROR: Not Found({"error":{"code":"ResourceGroupNotFound"}}))"), Status::Warn,
         "cannot be read before resource group \"rg-vrx\" exists"},
        {"refused", refused("ERROR: Forbidden(AuthorizationFailed)"), Status::Warn,
         "cannot be read in resource group \"rg-vrx\": ERROR: Forbidden"},
        {"not a list", answered("null"), Status::Warn, "az sent no list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult line = AzureRoleCheck(c.answer, "rg-vrx");
        EXPECT_EQ(line.label, "Azure role");
        EXPECT_EQ(line.status, c.want) << line.detail;
        EXPECT_NE(line.detail.find(c.detail), std::string::npos) << line.detail;
    }
}

class TenantLimitChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        for (auto [key, value] :
             {std::pair{"AZ_CLI_DIALECT", "graph"}, std::pair{"AZURE_LOGIN_MODE", "session"},
              std::pair{"RESOURCE_GROUP", "rg-vrx"}, std::pair{"DOMAIN_NAME", "aadds.example.org"},
              std::pair{"LOCATION", "westeurope"}, std::pair{"GRAPH_BASE_ADDRESS", "https://graph.microsoft.com"}}) {
            ConfigStoreInstance().Set(key, std::string(value));
        }
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }

    testing::ScriptedRunner runner;
};

// Every call is one of the contract's rows and starts at once; only the other subscriptions'
// listings wait, for az to name them.
TEST_F(TenantLimitChecksTest, TheRowsStartSideBySideAndTheOtherSubscriptionsFollow) {
    using namespace testing;
    const std::vector<AzRow> first = {ManagedDomainListRow(""), SubscriptionListRow(),
                                      ProviderResourceTypesRow("Microsoft.AAD"), CallerPermissionsRow("rg-vrx"),
                                      SignedInDirectoryRolesRow("https://graph.microsoft.com")};
    // Each of the first calls answers only once all of them have come: one after another, they
    // would wait out WaitForCalls' ten seconds and be seen here.
    std::atomic<int> sideBySide{0};
    auto together = [&](ProcessOutcome outcome) {
        return [&, outcome](const ProcessLaunch&) {
            if (runner.WaitForCalls(first.size())) ++sideBySide;
            return outcome;
        };
    };
    auto exactly = [](AzRow row) { return [row](const ProcessLaunch& launch) { return launch.args == row; }; };
    runner.AnswerWhen(exactly(first[0]), together(Exited(0, "")));
    runner.AnswerWhen(exactly(first[1]), together(Exited(0, R"([{"id": "s-1", "tenantId": "t-1", "isDefault": true},
                                             {"id": "s-2", "name": "Second", "tenantId": "t-1", "isDefault": false}])")));
    runner.AnswerWhen(exactly(first[2]),
                      together(Exited(0, R"([{"resourceType": "domainServices", "locations": ["West Europe"]}])")));
    runner.AnswerWhen(exactly(first[3]), together(Exited(0, R"([{"actions": ["*"]}])")));
    runner.AnswerWhen(exactly(first[4]),
                      together(Exited(0, R"([{"roleTemplateId": "62e90394-69f5-4237-9190-012177145e10"}])")));
    runner.AnswerWhen(
        exactly(ManagedDomainListRow("s-2")),
        Exited(0, "/subscriptions/s-2/resourceGroups/x/providers/Microsoft.AAD/domainServices/b.example\n"));

    const auto results = RunTenantLimitChecks(ConfigStoreInstance(), ChildDeadline());
    EXPECT_EQ(sideBySide, static_cast<int>(first.size()));
    ASSERT_EQ(runner.Calls().size(), first.size() + 1);
    for (const ProcessLaunch& call : runner.Calls()) {
        const bool known =
            call.args == ManagedDomainListRow("s-2") || std::ranges::find(first, call.args) != first.end();
        EXPECT_TRUE(known) << CallName(call);
    }
    EXPECT_EQ(runner.Calls().back().args, ManagedDomainListRow("s-2"));
    std::vector<std::string> lines;
    for (const CheckResult& line : results) lines.push_back(line.label + " " + line.detail);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "managed domain in the tenant \"b.example\" (resource group \"x\", subscription \"Second\") "
                  "is there already",
                  "Domain Services region Microsoft.AAD/domainServices is offered in \"westeurope\" (West Europe)",
                  "directory roles Global Administrator",
                  "Azure role may deploy the managed domain and its network in resource group \"rg-vrx\""}));
}

// Listed a few at a time, every one of many subscriptions is still looked at, once.
TEST_F(TenantLimitChecksTest, EveryOtherSubscriptionIsListedOnce) {
    using namespace testing;
    std::string accounts = R"([{"id": "s-0", "tenantId": "t-1", "isDefault": true})";
    for (int i = 1; i <= 11; ++i) {
        accounts += R"(, {"id": "s-)" + std::to_string(i) + R"(", "name": "Sub )" + std::to_string(i) +
                    R"(", "tenantId": "t-1", "isDefault": false})";
    }
    runner.AnswerWhen(ArgsStartWith(SubscriptionListRow()), Exited(0, accounts + "]"));
    for (int i = 1; i <= 11; ++i) {
        const std::string id = "s-" + std::to_string(i);
        runner.AnswerWhen(ArgsStartWith(ManagedDomainListRow(id)),
                          Exited(0, i == 11 ? "/subscriptions/s-11/resourceGroups/g/providers/Microsoft.AAD/"
                                              "domainServices/last.example\n"
                                            : ""));
    }
    runner.AnswerWhen([](const ProcessLaunch& launch) { return launch.args == ManagedDomainListRow(""); },
                      Exited(0, ""));
    runner.AnswerWhen([](const ProcessLaunch&) { return true; }, Exited(0, "[]"));
    const auto results = RunTenantLimitChecks(ConfigStoreInstance(), ChildDeadline());
    for (int i = 1; i <= 11; ++i) {
        const AzRow row = ManagedDomainListRow("s-" + std::to_string(i));
        EXPECT_EQ(std::ranges::count(runner.Args(), row), 1) << "s-" << i;
    }
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0].status, Status::Fail);
    EXPECT_EQ(results[0].detail, "\"last.example\" (resource group \"g\", subscription \"Sub 11\") is there already");
}

TEST_F(TenantLimitChecksTest, NothingOutsideTheGraphDialectsSessionAndNoPermissionsWithoutAGroup) {
    for (auto [key, value] : {std::pair{"AZ_CLI_DIALECT", "classic"}, std::pair{"AZURE_LOGIN_MODE", "password"}}) {
        SCOPED_TRACE(key);
        SetUp();
        ConfigStoreInstance().Set(key, std::string(value));
        EXPECT_TRUE(RunTenantLimitChecks(ConfigStoreInstance(), ChildDeadline()).empty());
    }
    EXPECT_TRUE(runner.Calls().empty());

    SetUp();
    ConfigStoreInstance().Set("RESOURCE_GROUP", std::string(" "));
    runner.AnswerWhen([](const ProcessLaunch&) { return true; }, Exited(0, "[]"));
    const auto results = RunTenantLimitChecks(ConfigStoreInstance(), ChildDeadline());
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[3].status, Status::Warn);
    EXPECT_EQ(results[3].detail, "cannot be read: RESOURCE_GROUP is not set");
    for (const auto& args : runner.Args()) {
        for (const auto& arg : args) EXPECT_EQ(arg.find("/resourceGroups/"), std::string::npos) << arg;
    }
}

}  // namespace
}  // namespace quenda
