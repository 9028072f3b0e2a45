#include "check/tenant_checks.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"
#include "support/fakes/scripted_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using testing::Exited;
using testing::ScriptedRunner;

std::vector<std::string> groupLookup(const std::string& name) {
    return {"ad", "group", "list", "--filter", "displayName eq '" + name + "'"};
}

class TenantChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        set("AZ_CLI_DIALECT", "graph");
        set("AZURE_LOGIN_MODE", "session");
        set("AZURE_ADMIN_LOGIN_NAME", "admin@example.org");
        set("APP_NAME", "VRX App");
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }

    static void set(const char* key, const char* value) { ConfigStoreInstance().Set(key, std::string(value)); }

    // After the answers a case gives: a tenant ready for its first managed domain.
    void answerTheRest() {
        runner.AnswerWhen({"provider", "show"}, Exited(0, "Registered\n"));
        runner.AnswerWhen({"ad", "sp", "list"}, Exited(0, "sp-1\n"));
        runner.AnswerWhen(groupLookup("AAD DC Administrators"), Exited(0, "5a4db0c5-0000-4000-8000-000000000021\n"));
        runner.AnswerWhen({"ad", "user", "show"}, Exited(0, R"({"id": "user-1"})"));
        runner.AnswerWhen({"ad", "app", "list"}, Exited(0, ""));
        runner.AnswerWhen({"ad", "group", "list"}, Exited(0, ""));
    }

    // The line of that check; fails the test when there is none.
    const CheckResult& line(const std::string& check) {
        for (const CheckResult& result : results) {
            if (result.label == check) return result;
        }
        ADD_FAILURE() << "no line " << check;
        static const CheckResult none;
        return none;
    }

    ScriptedRunner runner;
    std::vector<CheckResult> results;
};

TEST_F(TenantChecksTest, AReadyTenantWithSomeObjectsOfAnEarlierRun) {
    runner.AnswerWhen(groupLookup("Operator"), Exited(0, "5a4db0c5-0000-4000-8000-000000000022\n"));
    runner.AnswerWhen({"ad", "app", "list"}, Exited(0, "5a4db0c5-0000-4000-8000-000000000001\n"));
    answerTheRest();
    results = RunTenantChecks(ConfigStoreInstance(), ChildDeadline());
    std::vector<std::string> checks;
    for (const CheckResult& result : results) {
        checks.push_back(result.label);
        EXPECT_EQ(result.status, Status::Ok) << result.label << ": " << result.detail;
    }
    EXPECT_EQ(checks, (std::vector<std::string>{"Microsoft.AAD", "Domain Controller Services", "AAD DC Administrators",
                                                "AZURE_ADMIN_LOGIN_NAME", "APP_NAME", "role groups"}));
    EXPECT_EQ(line("APP_NAME").detail, "\"VRX App\" exists: deploy-app reuses it");
    EXPECT_EQ(line("role groups").detail,
              "exist: Operator; deploy-azure -g makes: Editor, Reports Manager, Superuser, Owner, NSX Role, Viewer, "
              "Monitor, Logs Viewer");
    // Look-ups only: 3 prerequisites, the user, the application and nine groups.
    EXPECT_EQ(runner.Calls().size(), 14u);
    for (const auto& args : runner.Args()) {
        EXPECT_TRUE(args[1] == "show" || args[2] == "list" || args[2] == "show") << args[0] << " " << args[1];
    }
}

TEST_F(TenantChecksTest, MissingPrerequisitesWarnAndAMissingAdministratorFails) {
    runner.AnswerWhen({"provider", "show"}, Exited(0, "NotRegistered\n"));
    runner.AnswerWhen({"ad", "sp", "list"}, Exited(0, ""));
    runner.AnswerWhen(groupLookup("AAD DC Administrators"), Exited(0, ""));
    runner.AnswerWhen({"ad", "user", "show"},
                      Exited(3, "", "ERROR: Resource 'admin@example.org' does not exist or one of its queried reference-"
                                    "property objects are not present.\n"));
    answerTheRest();
    results = RunTenantChecks(ConfigStoreInstance(), ChildDeadline());
    EXPECT_EQ(line("Microsoft.AAD").status, Status::Warn);
    EXPECT_EQ(line("Domain Controller Services").status, Status::Warn);
    EXPECT_EQ(line("AAD DC Administrators").status, Status::Warn);
    EXPECT_EQ(line("AZURE_ADMIN_LOGIN_NAME").status, Status::Fail);
    EXPECT_NE(line("AZURE_ADMIN_LOGIN_NAME").detail.find("does not exist"), std::string::npos);
    EXPECT_EQ(line("APP_NAME").status, Status::Ok);
    EXPECT_EQ(line("APP_NAME").detail, "\"VRX App\" does not exist yet: deploy-app makes it");
}

TEST_F(TenantChecksTest, TwoObjectsOfOneNameFail) {
    runner.AnswerWhen(groupLookup("Viewer"), Exited(0, "v-1\nv-2\n"));
    runner.AnswerWhen(groupLookup("AAD DC Administrators"), Exited(0, "a-1\na-2\n"));
    runner.AnswerWhen({"ad", "app", "list"}, Exited(0, "app-1\napp-2\n"));
    answerTheRest();
    results = RunTenantChecks(ConfigStoreInstance(), ChildDeadline());
    for (const char* check : {"AAD DC Administrators", "APP_NAME", "role groups"}) {
        SCOPED_TRACE(check);
        EXPECT_EQ(line(check).status, Status::Fail);
        EXPECT_NE(line(check).detail.find("are named"), std::string::npos) << line(check).detail;
        EXPECT_EQ(line(check).advice.rfind("leave one ", 0), 0u) << line(check).advice;
    }
    EXPECT_NE(line("role groups").detail.find("Viewer"), std::string::npos);
}

// deploy-app and deploy-azure would refuse to put such an id into a request.
TEST_F(TenantChecksTest, AnIdThatIsNoGuidFailsItsLine) {
    runner.AnswerWhen({"ad", "app", "list"}, Exited(0, "app-1/../x\n"));
    answerTheRest();
    results = RunTenantChecks(ConfigStoreInstance(), ChildDeadline());
    EXPECT_EQ(line("APP_NAME").status, Status::Fail);
    EXPECT_NE(line("APP_NAME").detail.find("is not a GUID: \"app-1/../x\""), std::string::npos)
        << line("APP_NAME").detail;
    // Not a second application: leaving one of the name would not mend it.
    EXPECT_EQ(line("APP_NAME").advice, "Azure's object ids are GUIDs: look at the application in the Azure portal");
}

TEST_F(TenantChecksTest, NothingOutsideTheGraphDialectsSession) {
    for (auto [key, value] : {std::pair{"AZ_CLI_DIALECT", "classic"}, std::pair{"AZURE_LOGIN_MODE", "password"}}) {
        SCOPED_TRACE(key);
        SetUp();
        set(key, value);
        EXPECT_TRUE(RunTenantChecks(ConfigStoreInstance(), ChildDeadline()).empty());
    }
    EXPECT_TRUE(runner.Calls().empty());
}

// Auto looks at the tenant as session does, once its release says graph; an old release's
// classic dialect leaves the tenant unjudged, as the explicit classic does.
TEST_F(TenantChecksTest, AutoJudgesTheTenantWhenTheReleaseTakesTheGraphDialect) {
    set("AZ_CLI_DIALECT", "auto");
    set("AZURE_LOGIN_MODE", "auto");
    for (auto [release, wantLines] : {std::pair{"2.45.0", true}, std::pair{"2.36.0", false}}) {
        SCOPED_TRACE(release);
        AzureCLIInstance().resetForTest();
        ScriptedRunner own;
        own.AnswerWhen({"version"}, Exited(0, std::string(R"({"azure-cli": ")") + release + "\"}"));
        own.AnswerWhen({"provider", "show"}, Exited(0, "Registered\n"));
        own.AnswerWhen([](const ProcessLaunch&) { return true; }, Exited(0, ""));
        results = RunTenantChecks(ConfigStoreInstance(), ChildDeadline());
        EXPECT_EQ(!results.empty(), wantLines);
        if (wantLines) {
            EXPECT_EQ(line("Microsoft.AAD").status, Status::Ok);
        }
    }
    AzureCLIInstance().resetForTest();
}

}  // namespace
}  // namespace quenda
