#include "azure/directory_objects.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"
#include "support/checks/outcome.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/output/captured_main_log.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

using testing::Exited;
using testing::ScriptedRunner;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

const std::string App = "VRX App";
const std::string GraphBase = "https://graph.example";
const Args AppLookupShort = testing::ClassicAppIdLookupRow(App);
const Args AppLookupLong = testing::ClassicAppIdLookupLongRow(App);
const Args SpLookup = testing::ClassicServicePrincipalIdLookupRow(App);
const Args FirstSpLookup = testing::ClassicFirstServicePrincipalIdLookupRow(App);

class DirectoryObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { ConfigStoreInstance().resetForTest(); }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }
    testing::PauseRecorder pauses;
};

TEST_F(DirectoryObjectsTest, CreateAppUsesTheAppUrlTwice) {
    ConfigStoreInstance().Set("app.url", "https://203.0.113.7/vrx");
    ScriptedRunner runner({Exited(0, "{\"appId\": \"x\"}\n")});
    ASSERT_TRUE(AzureCLIInstance().CreateApp(App).has_value());
    EXPECT_EQ(runner.Args(), std::vector<Args>{testing::ClassicAppCreateRow(App, "https://203.0.113.7/vrx")});
}

TEST_F(DirectoryObjectsTest, CreateSpRunsFourRowsAndRunsSeveralIdsTogether) {
    ScriptedRunner runner({Exited(0, " app-1\t\n"), Exited(0, "{}\n"), Exited(0, "sp-a\nsp-b\n"), Exited(0)});
    ASSERT_TRUE(AzureCLIInstance().CreateSP(App).has_value());
    EXPECT_EQ(runner.Args(), (std::vector<Args>{AppLookupShort, testing::ServicePrincipalCreateRow("app-1"), SpLookup,
                                                testing::ClassicServicePrincipalTagAddRow(
                                                    "sp-asp-b", "WindowsAzureActiveDirectoryIntegratedApp")}));
}

TEST_F(DirectoryObjectsTest, CreateSpStopsAtTheFirstFailingRow) {
    for (size_t failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE("failing row " + std::to_string(failing + 1));
        const std::string outputs[] = {"app-1\n", "", "sp-1\n", ""};
        std::deque<ProcessOutcome> answers;
        for (size_t i = 0; i < failing; ++i) answers.push_back(Exited(0, outputs[i]));
        answers.push_back(Exited(1, "", "ERROR: row failed\n"));
        ScriptedRunner runner(answers);
        Result<void> got = AzureCLIInstance().CreateSP(App);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(), "ERROR: row failed\n");
        EXPECT_EQ(runner.Calls().size(), failing + 1);
    }
}

TEST_F(DirectoryObjectsTest, ServicePrincipalLookupsTrim) {
    {
        ScriptedRunner runner({Exited(0, "  sp-1 \n")});
        Result<std::string> id = GetSpId(App);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, "sp-1");
        EXPECT_EQ(runner.Args(), std::vector<Args>{FirstSpLookup});
    }
    {
        // No such service principal: az prints nothing and that is no error.
        ScriptedRunner runner({Exited(0, "")});
        Result<std::string> id = GetSpId(App);
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(*id, "");
    }
    {
        ScriptedRunner runner({Exited(0, "\thttps://app.example/scim\n")});
        Result<std::string> name = GetSpScimId(App);
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(*name, "https://app.example/scim");
        EXPECT_EQ(runner.Args(), std::vector<Args>{testing::ClassicServicePrincipalScimIdLookupRow(App)});
    }
}

TEST_F(DirectoryObjectsTest, AddSpTagLooksUpTheFirstServicePrincipal) {
    {
        ScriptedRunner runner({Exited(0, "sp-1\n"), Exited(0)});
        ASSERT_TRUE(AddSpTag(App, "Custom").has_value());
        EXPECT_EQ(runner.Args(),
                  (std::vector<Args>{FirstSpLookup, testing::ClassicServicePrincipalTagAddRow("sp-1", "Custom")}));
    }
    {
        ScriptedRunner runner({Exited(1, "", "ERROR: forbidden\n")});
        Result<void> got = AddSpTag(App, "Custom");
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(), "ERROR: forbidden\n");
        EXPECT_EQ(runner.Calls().size(), 1u);
    }
}

TEST_F(DirectoryObjectsTest, UpdateAppUsesLongOutputOptionAndKeepsInnerLineBreaks) {
    {
        ScriptedRunner runner({Exited(0, " id-a\nid-b\n"), Exited(0)});
        ASSERT_TRUE(UpdateApp(App, {"--identifier-uris", "https://x/"}).has_value());
        const Args update = testing::AppUpdateRow("id-a\nid-b", {"--identifier-uris", "https://x/"});
        EXPECT_EQ(runner.Args(), (std::vector<Args>{AppLookupLong, update}));
    }
    {
        ScriptedRunner runner({Exited(0, "id-a\n"), Exited(0)});
        ASSERT_TRUE(UpdateApp(App, {}).has_value());
        EXPECT_EQ(runner.Args()[1], testing::AppUpdateRow("id-a", {}));
    }
}

TEST_F(DirectoryObjectsTest, CreateGroupPausesThreeSecondsAfterSuccessAndFailure) {
    {
        ScriptedRunner runner({Exited(0, "{}\n")});
        ASSERT_TRUE(CreateGroup("VRX Super Admins").has_value());
        EXPECT_EQ(runner.Args(), std::vector<Args>{testing::GroupCreateRow("VRX Super Admins", "VRX.Super.Admins")});
        EXPECT_EQ(pauses.Pauses(), std::vector<std::chrono::milliseconds>{3s});
    }
    pauses.Clear();
    {
        ScriptedRunner runner({Exited(1, "", "ERROR: exists\n")});
        Result<void> got = CreateGroup("Auditors");
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(), "ERROR: exists\n");
        EXPECT_EQ(runner.Args()[0].back(), "Auditors");  // no blank: nickname is the name, case kept
        EXPECT_EQ(pauses.Pauses(), std::vector<std::chrono::milliseconds>{3s});
    }
}

TEST_F(DirectoryObjectsTest, AddMemberToGroupLooksUpTheUserFirst) {
    {
        ScriptedRunner runner({Exited(0, "user-1\n"), Exited(0)});
        ASSERT_TRUE(AddMemberToGroup("AAD DC Administrators", "admin@example.org").has_value());
        EXPECT_EQ(runner.Args(),
                  (std::vector<Args>{testing::ClassicUserIdLookupRow("admin@example.org"),
                                     testing::GroupMemberAddRow("AAD DC Administrators", "user-1")}));
    }
    {
        ScriptedRunner runner({Exited(0, "", "")});
        runner.Answer(Exited(1, "", "ERROR: member id required\n"));
        Result<void> got = AddMemberToGroup("G", "nobody@example.org");
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(), "ERROR: member id required\n");
        EXPECT_EQ(runner.Args()[1].back(), "");
    }
}

// Current releases: ids are "id", and a tag goes through Microsoft Graph with `az rest`.
class GraphDialectTest : public DirectoryObjectsTest {
protected:
    void SetUp() override {
        DirectoryObjectsTest::SetUp();
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "graph");
        ConfigStoreInstance().Set("GRAPH_BASE_ADDRESS", GraphBase);
    }
    static Args tagsRead(const std::string& id) { return testing::GraphServicePrincipalTagsReadRow(GraphBase, id); }
    static Args tagsWrite(const std::string& id, const std::string& body) {
        return testing::GraphServicePrincipalTagsWriteRow(GraphBase, id, body);
    }
};

const Args GraphAppLookup = testing::GraphAppIdLookupRow(App);
const Args GraphSpLookup = testing::GraphServicePrincipalIdLookupRow(App);
const Args Instantiate = testing::GraphAppInstantiateRow("https://graph.example", App);
Args audienceUpdate(const std::string& id) { return testing::GraphAppAudienceUpdateRow(id, "https://vrx.example/"); }
Args groupLookup(const std::string& name) { return testing::GraphGroupIdLookupRow(name); }

// A new application comes from the template whose service principals can be provisioned; one
// of exactly that name is reused; two of that name are a choice left to the administrator.
TEST_F(GraphDialectTest, CreateAppMakesOneFromTheTemplateOrReusesTheOneOfThatName) {
    struct Case {
        std::string name;
        std::vector<ProcessOutcome> answers;
        std::vector<Args> wantCalls;
        std::string wantError;  // empty: success
    };
    const std::string graphAnswer = R"({"application": {"id": "app-obj-1", "appId": "client-1"},
                                        "servicePrincipal": {"id": "sp-1"}})";
    const Case cases[] = {
        {"none of that name", {Exited(0, ""), Exited(0, graphAnswer), Exited(0)},
         {GraphAppLookup, Instantiate, audienceUpdate("app-obj-1")}, ""},
        {"one of that name", {Exited(0, "app-obj-7\n"), Exited(0)}, {GraphAppLookup, audienceUpdate("app-obj-7")}, ""},
        {"two of that name", {Exited(0, "app-a\napp-b\n")}, {GraphAppLookup},
         "2 applications are named 'VRX App' (app-a, app-b): delete or rename all but one, then run quenda again"},
        {"an answer without the application's id", {Exited(0, ""), Exited(0, R"({"application": {}})")},
         {GraphAppLookup, Instantiate},
         R"(Microsoft Graph's answer to the application's instantiation names no application id: {"application": {}})"},
    };
    ConfigStoreInstance().Set("app.url", "https://vrx.example/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({c.answers.begin(), c.answers.end()});
        testing::CapturedMainLog log;
        Result<void> got = AzureCLIInstance().CreateApp(App);
        const std::string out = log.Text();
        testing::ExpectOutcome(got, c.wantError);
        EXPECT_EQ(runner.Args(), c.wantCalls);
        EXPECT_EQ(out.find("exists already") != std::string::npos, c.name == "one of that name") << out;
    }
}

TEST_F(GraphDialectTest, CreateSpTagsTheOneThereOrCreatesOne) {
    {
        SCOPED_TRACE("made with the application");
        ScriptedRunner runner({Exited(0, "sp-1\n"), Exited(0, "[]\n"), Exited(0)});
        ASSERT_TRUE(AzureCLIInstance().CreateSP(App).has_value());
        EXPECT_EQ(runner.Args(),
                  (std::vector<Args>{GraphSpLookup, tagsRead("sp-1"),
                                     tagsWrite("sp-1", R"({"tags":["WindowsAzureActiveDirectoryIntegratedApp"]})")}));
    }
    {
        SCOPED_TRACE("an application without one");
        ScriptedRunner runner({Exited(0, ""), Exited(0, "app-1\n"), Exited(0, "{}\n"), Exited(0, "sp-1\n"),
                               Exited(0, "[\n  \"Kept \\\"one\\\"\"\n]\n"), Exited(0)});
        ASSERT_TRUE(AzureCLIInstance().CreateSP(App).has_value());
        EXPECT_EQ(runner.Args(),
                  (std::vector<Args>{GraphSpLookup, GraphAppLookup, testing::ServicePrincipalCreateRow("app-1"), GraphSpLookup,
                                     tagsRead("sp-1"),
                                     tagsWrite("sp-1", R"({"tags":["Kept \"one\"","WindowsAzureActiveDirectoryIntegratedApp"]})")}));
    }
}

TEST_F(GraphDialectTest, EnsureGroupMakesOnlyAMissingGroup) {
    {
        ScriptedRunner runner({Exited(0, "group-1\n")});
        auto got = EnsureGroup("Viewer");
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, GroupOutcome::Existed);
        EXPECT_EQ(runner.Args(), (std::vector<Args>{groupLookup("Viewer")}));
        EXPECT_TRUE(pauses.Pauses().empty()) << "nothing made, nothing to settle";
    }
    {
        ScriptedRunner runner({Exited(0, ""), Exited(0, "{}")});
        auto got = EnsureGroup("Logs Viewer");
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, GroupOutcome::Created);
        EXPECT_EQ(runner.Args(),
                  (std::vector<Args>{groupLookup("Logs Viewer"), testing::GroupCreateRow("Logs Viewer", "Logs.Viewer")}));
    }
}

// The group goes by its id: today's az resolves a name by prefix when no name matches whole.
TEST_F(GraphDialectTest, AddMemberToGroupAddsByIdOnlyWhenNotAMemberYet) {
    const Args userLookup = testing::GraphUserIdLookupRow("ada@example.org");
    const Args check = testing::GraphGroupMemberCheckRow("group-1", "user-1");
    const Args add = testing::GroupMemberAddRow("group-1", "user-1");
    struct Case {
        std::string name;
        std::vector<ProcessOutcome> answers;
        std::vector<Args> wantCalls;
        std::string wantError;
    };
    const Case cases[] = {
        {"not a member yet", {Exited(0, "group-1\n"), Exited(0, "user-1\n"), Exited(0, "false\n"), Exited(0)},
         {groupLookup("AAD DC Administrators"), userLookup, check, add}, ""},
        {"a member already", {Exited(0, "group-1\n"), Exited(0, "user-1\n"), Exited(0, "true\n")},
         {groupLookup("AAD DC Administrators"), userLookup, check}, ""},
        {"no such group", {Exited(0, "")}, {groupLookup("AAD DC Administrators")},
         "the group 'AAD DC Administrators' is not found in the tenant"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({c.answers.begin(), c.answers.end()});
        Result<void> got = AddMemberToGroup("AAD DC Administrators", "ada@example.org");
        testing::ExpectOutcome(got, c.wantError);
        EXPECT_EQ(runner.Args(), c.wantCalls);
    }
}

TEST_F(GraphDialectTest, AddSpTagReadsTagsFirst) {
    struct Case {
        std::string name;
        std::string spLookup;
        std::string tagsAnswer;
        std::vector<Args> wantAfterLookup;
        std::string wantError;  // empty: success
    };
    const Case cases[] = {
        {"no tags yet", "sp-1\n", "[]\n", {tagsRead("sp-1"), tagsWrite("sp-1", R"({"tags":["Custom"]})")}, ""},
        {"null tags", "sp-1\n", "null\n", {tagsRead("sp-1"), tagsWrite("sp-1", R"({"tags":["Custom"]})")}, ""},
        {"tag already there is not doubled", "sp-1\n", R"(["Custom"])", {tagsRead("sp-1")}, ""},
        {"tags that are no list of texts", "sp-1\n", R"({"a":1})", {tagsRead("sp-1")},
         R"(the service principal's tags are not a list of texts: {"a":1})"},
        {"no service principal found", "\n", "", {}, "no service principal was found to tag with Custom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({Exited(0, c.spLookup), Exited(0, c.tagsAnswer), Exited(0)});
        Result<void> got = AddSpTag(App, "Custom");
        testing::ExpectOutcome(got, c.wantError);
        std::vector<Args> want{testing::GraphFirstServicePrincipalIdLookupRow(App)};
        want.insert(want.end(), c.wantAfterLookup.begin(), c.wantAfterLookup.end());
        EXPECT_EQ(runner.Args(), want);
    }
}

}  // namespace
}  // namespace quenda
