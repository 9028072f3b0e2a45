#include "check/az_checks.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"
#include "support/fakes/scripted_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using testing::Exited;
using testing::NotStarted;
using testing::ScriptedRunner;

const std::string Version253 = R"({"azure-cli": "2.53.0", "azure-cli-core": "2.53.0", "extensions": {}})";
const std::string Version230 = R"({"azure-cli": "2.30.0", "azure-cli-core": "2.30.0", "extensions": {}})";
const std::string Account =
    R"({"tenantId": "tenant-1", "name": "Pay-As-You-Go", "user": {"name": "admin@example.org"}})";

struct AzLine {
    std::string check;
    Status status;
    bool operator==(const AzLine&) const = default;
};

void PrintTo(const AzLine& line, std::ostream* out) { *out << line.check << "=" << static_cast<int>(line.status); }

class AzChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        set("AZ_CLI_DIALECT", "graph");
        set("AZURE_LOGIN_MODE", "session");
        set("RESOURCE_GROUP", "halvern-vrx-integration");
        set("LOCATION", "westeurope");
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
    }

    static void set(const char* key, const char* value) { ConfigStoreInstance().Set(key, std::string(value)); }

    // A tenant where every look-up works; a case replaces the answers it is about first.
    void answerTheRest() {
        runner.AnswerWhen({"version"}, Exited(0, Version253));
        runner.AnswerWhen({"account", "show"}, Exited(0, Account));
        runner.AnswerWhen({"group", "list"}, Exited(0, "other-group\nhalvern-vrx-integration\n"));
        runner.AnswerWhen({"account", "list-locations"}, Exited(0, "eastus\nwesteurope\n"));
    }

    std::vector<CheckResult> run() {
        results = RunAzChecks(ConfigStoreInstance(), ChildDeadline());
        return results;
    }

    std::vector<AzLine> lines() const {
        std::vector<AzLine> found;
        for (const CheckResult& result : results) found.push_back({result.label, result.status});
        return found;
    }

    ScriptedRunner runner;
    std::vector<CheckResult> results;
};

TEST_F(AzChecksTest, ASignedInSessionWithTheRightDialect) {
    answerTheRest();
    (void)run();
    EXPECT_EQ(lines(), (std::vector<AzLine>{{"az", Status::Ok},
                                          {"AZ_CLI_DIALECT", Status::Ok},
                                          {"az sign-in", Status::Ok},
                                          {"RESOURCE_GROUP", Status::Ok},
                                          {"LOCATION", Status::Ok}}));
    EXPECT_EQ(results[0].detail, "azure-cli 2.53.0");
    EXPECT_EQ(results[2].detail, "tenant tenant-1, subscription \"Pay-As-You-Go\"");
    EXPECT_EQ(results[3].detail, "\"halvern-vrx-integration\" exists");
    // Nothing but look-ups: the four rows, each once.
    auto args = runner.Args();
    std::sort(args.begin(), args.end());
    EXPECT_EQ(args, (std::vector<std::vector<std::string>>{
                        {"account", "list-locations", "--query", "[].name", "-o", "tsv"},
                        {"account", "show", "--output", "json"},
                        {"group", "list", "--query", "[].name", "-o", "tsv"},
                        {"version", "--output", "json"},
                    }));
}

TEST_F(AzChecksTest, TheDialectThatTheReleaseTakes) {
    struct Case {
        const char* name;
        const char* configured;
        std::string version;
        Status want;
        const char* detailHas;
    };
    const Case cases[] = {
        {"graph for a current release", "graph", Version253, Status::Ok, "graph"},
        {"classic for a current release", "classic", Version253, Status::Warn, "takes the graph argument lists"},
        {"graph for an old release", "graph", Version230, Status::Warn, "takes the classic argument lists"},
        {"classic for an old release", "classic", Version230, Status::Ok, "classic"},
        {"a value that is neither", "modern", Version253, Status::Fail, "AZ_CLI_DIALECT"},
        // Auto is what the release takes, or classic for want of a release it can read: never a FAIL.
        {"auto for a current release", "auto", Version253, Status::Ok, "auto: graph, as az 2.53.0 takes"},
        {"auto for an old release", "auto", Version230, Status::Ok, "auto: classic, as az 2.30.0 takes"},
        {"auto for a release it cannot read", "auto", R"({"azure-cli": "2.x"})", Status::Warn,
         "auto: classic, as az \"2.x\" is a release quenda cannot read"},
        {"unset", "", Version253, Status::Ok, "auto: graph"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AzureCLIInstance().resetForTest();  // a run asks az version once; each case is a run
        set("AZ_CLI_DIALECT", c.configured);
        set("AZURE_LOGIN_MODE", "password");
        ScriptedRunner own;
        own.AnswerWhen({"version"}, Exited(0, c.version));
        const auto got = RunAzChecks(ConfigStoreInstance(), ChildDeadline());
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[1].label, "AZ_CLI_DIALECT");
        EXPECT_EQ(got[1].status, c.want);
        EXPECT_NE(got[1].detail.find(c.detailHas), std::string::npos) << got[1].detail;
    }
}

TEST_F(AzChecksTest, WithoutAzNothingElseIsJudged) {
    runner.AnswerWhen({"version"}, NotStarted("No such file or directory"));
    runner.AnswerWhen([](const ProcessLaunch&) { return true; }, NotStarted("No such file or directory"));
    (void)run();
    EXPECT_EQ(lines(), (std::vector<AzLine>{{"az", Status::Fail}}));
    EXPECT_NE(results[0].detail.find("not found on PATH"), std::string::npos);
}

TEST_F(AzChecksTest, PasswordModeNeverLooksAtTheSession) {
    set("AZURE_LOGIN_MODE", "password");
    answerTheRest();
    (void)run();
    EXPECT_EQ(lines(), (std::vector<AzLine>{{"az", Status::Ok}, {"AZ_CLI_DIALECT", Status::Ok}, {"az sign-in", Status::Warn}}));
    EXPECT_EQ(results[2].detail, "not checked: quenda signs in itself");
    EXPECT_EQ(runner.Args(), (std::vector<std::vector<std::string>>{{"version", "--output", "json"}}));
}

// Auto signs in with whatever session az holds, so check looks at it; without one, the run
// would fall back on the password, which is a warning, not a failure.
TEST_F(AzChecksTest, AutoLooksAtTheSessionAsARunWould) {
    set("AZ_CLI_DIALECT", "auto");
    set("AZURE_LOGIN_MODE", "auto");
    {
        ScriptedRunner own;
        own.AnswerWhen({"version"}, Exited(0, Version253));
        own.AnswerWhen({"account", "show"}, Exited(0, Account));
        own.AnswerWhen({"group", "list"}, Exited(0, "halvern-vrx-integration\n"));
        own.AnswerWhen({"account", "list-locations"}, Exited(0, "westeurope\n"));
        const auto got = RunAzChecks(ConfigStoreInstance(), ChildDeadline());
        ASSERT_EQ(got.size(), 5u);
        EXPECT_EQ(got[2].label, "az sign-in");
        EXPECT_EQ(got[2].status, Status::Ok);
        EXPECT_TRUE(SignedIn(got));
        // The release is asked once, for the dialect line and the look-ups alike.
        const auto args = own.Args();
        EXPECT_EQ(std::count(args.begin(), args.end(), std::vector<std::string>{"version", "--output", "json"}), 1);
    }
    AzureCLIInstance().resetForTest();
    {
        ScriptedRunner own;
        own.AnswerWhen({"version"}, Exited(0, Version253));
        own.AnswerWhen({"account", "show"}, Exited(1, "", "ERROR: Please run 'az login' to setup account.\n"));
        own.AnswerWhen([](const ProcessLaunch&) { return true; }, Exited(1, "", "ERROR: Please run 'az login'.\n"));
        const auto got = RunAzChecks(ConfigStoreInstance(), ChildDeadline());
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[2].label, "az sign-in");
        EXPECT_EQ(got[2].status, Status::Warn);
        EXPECT_NE(got[2].detail.find("az login -u -p"), std::string::npos) << got[2].detail;
        EXPECT_FALSE(SignedIn(got));
    }
}

TEST_F(AzChecksTest, NotSignedInLeavesTheTenantUnjudged) {
    runner.AnswerWhen({"account", "show"}, Exited(1, "", "ERROR: Please run 'az login' to setup account.\n"));
    answerTheRest();
    (void)run();
    EXPECT_EQ(lines(), (std::vector<AzLine>{{"az", Status::Ok}, {"AZ_CLI_DIALECT", Status::Ok}, {"az sign-in", Status::Fail}}));
    EXPECT_NE(results[2].detail.find("Please run 'az login'"), std::string::npos) << results[2].detail;
}

TEST_F(AzChecksTest, AMissingGroupWillBeMadeAndAnUnknownLocationFails) {
    set("RESOURCE_GROUP", "new-group");
    set("LOCATION", "west-europe");
    answerTheRest();
    (void)run();
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[3].status, Status::Ok);
    EXPECT_EQ(results[3].detail, "\"new-group\" will be created in \"west-europe\"");
    EXPECT_EQ(results[4].status, Status::Fail);
    EXPECT_NE(results[4].detail.find("is no location"), std::string::npos);
}

}  // namespace
}  // namespace quenda
