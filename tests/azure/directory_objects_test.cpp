#include "azure/directory_objects.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"
#include "support/checks/outcome.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/output/captured_main_log.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <functional>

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
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        // The classic rows unless a test says graph: auto would first ask az version.
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "classic");
        AzureCLIInstance().resetForTest();
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
    }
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

// Object ids as Graph writes them: GUIDs.
std::string objectId(int n) { return fmt::format("5a4db0c5-0000-4000-8000-{:012}", n); }
const std::string AppObj = objectId(1);
const std::string AppObj2 = objectId(2);
const std::string SpObj = objectId(11);
const std::string SpObj2 = objectId(12);
const std::string GroupObj = objectId(21);
const std::string UserObj = objectId(31);
// An id from a look-up that would move a Graph request to another path.
const std::string PathId = SpObj + "/../../applications/" + AppObj + "?x=1";

const Args GraphAppLookup = testing::GraphAppIdLookupRow(App);
const Args GraphSpLookup = testing::GraphServicePrincipalIdLookupRow(App);
const Args Instantiate = testing::GraphAppInstantiateRow("https://graph.example", App);
Args audienceUpdate(const std::string& id) { return testing::GraphAppAudienceUpdateRow(id, "https://vrx.example/"); }
Args groupLookup(const std::string& name) { return testing::GraphGroupIdLookupRow(name); }
std::string lines(std::initializer_list<std::string> values) {
    std::string out;
    for (const auto& value : values) out += value + "\n";
    return out;
}
// Graph's 404 for a missing object as `az rest` and `az ad` print it.
std::string NotFoundRest(const std::string& id) {
    return "ERROR: Not Found({\"error\":{\"code\":\"Request_ResourceNotFound\",\"message\":\"Resource '" + id +
           "' does not exist or one of its queried reference-property objects are not present.\"}})\n";
}
std::string NotFoundAd(const std::string& id) {
    return "ERROR: Resource '" + id + "' does not exist or one of its queried reference-property objects are not present.\n";
}
std::string notAGuid(const std::string& what, const std::string& read, const Args& lookup) {
    return fmt::format("{} is not a GUID: {} (printed by az {})", what, read, fmt::join(lookup, " "));
}

// A new application comes from the template whose service principals can be provisioned; one
// of exactly that name is reused; two of that name are a choice left to the administrator.
TEST_F(GraphDialectTest, CreateAppMakesOneFromTheTemplateOrReusesTheOneOfThatName) {
    struct Case {
        std::string name;
        std::vector<ProcessOutcome> answers;
        std::vector<Args> wantCalls;
        std::string wantError;  // empty: success
    };
    const std::string graphAnswer = R"({"application": {"id": ")" + AppObj + R"(", "appId": "client-1"},
                                        "servicePrincipal": {"id": "sp-1"}})";
    const Case cases[] = {
        {"none of that name", {Exited(0, ""), Exited(0, graphAnswer), Exited(0)},
         {GraphAppLookup, Instantiate, audienceUpdate(AppObj)}, ""},
        {"one of that name", {Exited(0, lines({AppObj2})), Exited(0)}, {GraphAppLookup, audienceUpdate(AppObj2)}, ""},
        {"two of that name", {Exited(0, lines({AppObj, AppObj2}))}, {GraphAppLookup},
         "2 applications are named 'VRX App' (" + AppObj + ", " + AppObj2 +
             "): delete or rename all but one, then run quenda again"},
        {"an answer without the application's id", {Exited(0, ""), Exited(0, R"({"application": {}})")},
         {GraphAppLookup, Instantiate},
         R"(Microsoft Graph's answer to the application's instantiation names no application id: {"application": {}})"},
        {"a listed id that is no GUID", {Exited(0, lines({PathId}))}, {GraphAppLookup},
         notAGuid("the id of the application 'VRX App'", "\"" + PathId + "\"", GraphAppLookup)},
        {"Graph's answer with an id that is no GUID",
         {Exited(0, ""), Exited(0, R"({"application": {"id": "app-1\u0007"}})")}, {GraphAppLookup, Instantiate},
         "the id of the application 'VRX App' is not a GUID: \"app-1\\u0007\" (read from Microsoft Graph's answer to "
         "the application's instantiation)"},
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

// The service principal is tagged only when it is the one of that name; one is made only for the
// one application of that name.
TEST_F(GraphDialectTest, CreateSpTagsTheOneThereOrCreatesOne) {
    const std::string integrated = R"({"tags":["WindowsAzureActiveDirectoryIntegratedApp"]})";
    const std::string listedLater = "Azure lists a new one only after a while: run quenda deploy-app again";
    struct Case {
        std::string name;
        std::vector<ProcessOutcome> answers;
        std::vector<Args> wantCalls;
        std::string wantError;  // empty: success
    };
    const Case cases[] = {
        {"made with the application", {Exited(0, lines({SpObj})), Exited(0, "[]\n"), Exited(0)},
         {GraphSpLookup, tagsRead(SpObj), tagsWrite(SpObj, integrated)}, ""},
        {"an application without one",
         {Exited(0, ""), Exited(0, lines({AppObj})), Exited(0, "{}\n"), Exited(0, lines({SpObj})),
          Exited(0, "[\n  \"Kept \\\"one\\\"\"\n]\n"), Exited(0)},
         {GraphSpLookup, GraphAppLookup, testing::ServicePrincipalCreateRow(AppObj), GraphSpLookup, tagsRead(SpObj),
          tagsWrite(SpObj, R"({"tags":["Kept \"one\"","WindowsAzureActiveDirectoryIntegratedApp"]})")},
         ""},
        {"two service principals of that name", {Exited(0, lines({SpObj, SpObj2}))}, {GraphSpLookup},
         "2 service principals are named 'VRX App' (" + SpObj + ", " + SpObj2 +
             "): delete or rename all but one, then run quenda again"},
        {"a service principal whose id is no GUID", {Exited(0, lines({PathId}))}, {GraphSpLookup},
         notAGuid("the id of the service principal 'VRX App'", "\"" + PathId + "\"", GraphSpLookup)},
        {"two applications and no service principal", {Exited(0, ""), Exited(0, lines({AppObj, AppObj2}))},
         {GraphSpLookup, GraphAppLookup},
         "2 applications are named 'VRX App' (" + AppObj + ", " + AppObj2 +
             "): delete or rename all but one, then run quenda again"},
        {"no application listed yet", {Exited(0, ""), Exited(0, "")}, {GraphSpLookup, GraphAppLookup},
         "no application is named 'VRX App': " + listedLater},
        // Looked for until Graph lists it, and its tags read again while Graph does not show it.
        {"the new service principal listed after a while",
         {Exited(0, ""), Exited(0, lines({AppObj})), Exited(0, "{}\n"), Exited(0, ""), Exited(0, lines({SpObj})),
          Exited(1, "", NotFoundRest(SpObj)), Exited(0, "[]\n"), Exited(0)},
         {GraphSpLookup, GraphAppLookup, testing::ServicePrincipalCreateRow(AppObj), GraphSpLookup, GraphSpLookup,
          tagsRead(SpObj), tagsRead(SpObj), tagsWrite(SpObj, integrated)},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({c.answers.begin(), c.answers.end()});
        testing::ExpectOutcome(AzureCLIInstance().CreateSP(App), c.wantError);
        EXPECT_EQ(runner.Args(), c.wantCalls);
    }
}

// deploy-app in one run: the service principal the instantiation named is tagged by its id, never
// looked for by a name Graph does not list yet; an instantiation answered 404 (which Graph answers
// while it goes on making both) is followed by look-ups, never by a second one.
TEST_F(GraphDialectTest, CreateAppThenCreateSpUseWhatTheInstantiationMade) {
    const std::string integrated = R"({"tags":["WindowsAzureActiveDirectoryIntegratedApp"]})";
    const std::string made = R"({"application": {"id": ")" + AppObj + R"(", "appId": "client-1"},
                                 "servicePrincipal": {"id": ")" + SpObj + R"("}})";
    struct Case {
        std::string name;
        std::vector<ProcessOutcome> answers;
        std::vector<Args> wantCalls;
        std::vector<std::chrono::milliseconds> wantPauses;
        std::string wantError;  // empty: success
    };
    const Case cases[] = {
        {"both named by the answer, not readable at once",
         {Exited(0, ""), Exited(0, made), Exited(1, "", NotFoundAd(AppObj)), Exited(0), Exited(1, "", NotFoundRest(SpObj)),
          Exited(1, "", NotFoundRest(SpObj)), Exited(0, "null\n"), Exited(0)},
         {GraphAppLookup, Instantiate, audienceUpdate(AppObj), audienceUpdate(AppObj), tagsRead(SpObj), tagsRead(SpObj),
          tagsRead(SpObj), tagsWrite(SpObj, integrated)},
         {1s, 1s, 2s}, ""},
        {"an instantiation answered 404 that made both",
         {Exited(0, ""), Exited(1, "", "ERROR: Not Found({\"error\":{\"code\":\"NotFound\"}})\n"), Exited(0, ""),
          Exited(0, lines({AppObj})), Exited(0), Exited(0, ""), Exited(0, lines({SpObj})), Exited(0, "[]\n"), Exited(0)},
         {GraphAppLookup, Instantiate, GraphAppLookup, GraphAppLookup, audienceUpdate(AppObj), GraphSpLookup,
          GraphSpLookup, tagsRead(SpObj), tagsWrite(SpObj, integrated)},
         {1s, 1s}, ""},
        {"an instantiation refused", {Exited(0, ""), Exited(1, "", "ERROR: Forbidden({\"error\":{}})\n")},
         {GraphAppLookup, Instantiate}, {}, "ERROR: Forbidden({\"error\":{}})\n"},
    };
    ConfigStoreInstance().Set("app.url", "https://vrx.example/");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AzureCLIInstance().resetForTest();
        pauses.Clear();
        ScriptedRunner runner({c.answers.begin(), c.answers.end()});
        Result<void> got = AzureCLIInstance().CreateApp(App);
        if (got) got = AzureCLIInstance().CreateSP(App);
        testing::ExpectOutcome(got, c.wantError);
        EXPECT_EQ(runner.Args(), c.wantCalls);
        EXPECT_EQ(pauses.Pauses(), c.wantPauses);
    }
}

// An instantiation left in doubt whose application Graph never lists: no second one, and the
// line says why.
TEST_F(GraphDialectTest, AnInstantiationInDoubtIsNeverSentAgain) {
    std::vector<ProcessOutcome> answers = {Exited(0, ""), Exited(1, "", "ERROR: Service Unavailable\n")};
    for (int look = 0; look < 20; ++look) answers.push_back(Exited(0, ""));
    ScriptedRunner runner({answers.begin(), answers.end()});
    Result<void> got = AzureCLIInstance().CreateApp(App);
    testing::ExpectOutcome(got, "ERROR: Service Unavailable: quenda did not make the application 'VRX App' again, and "
                                "Azure listed none within 2 minutes: run quenda deploy-app again, which looks for it "
                                "first");
    const auto args = runner.Args();
    EXPECT_EQ(std::count(args.begin(), args.end(), Instantiate), 1);
    std::chrono::milliseconds waited{0};
    for (auto pause : pauses.Pauses()) waited += pause;
    EXPECT_EQ(waited, 120s);
}

// The look-ups deploy-azure uses the results of as one object: two of the name end the step
// naming both, none says what to run, an id that is no GUID is quoted with where it came from.
TEST_F(GraphDialectTest, LookUpsByNameTakeTheOneObjectOfThatName) {
    const Args scimLookup = testing::GraphServicePrincipalScimIdLookupRow(App);
    const std::string runDeployApp = "run quenda deploy-app first";
    const std::string twoSps = "2 service principals are named 'VRX App' (" + SpObj + ", " + SpObj2 +
                               "): delete or rename all but one, then run quenda again";
    struct Case {
        std::string name;
        std::function<Result<std::string>()> call;
        std::string output;
        std::vector<Args> wantCalls;
        std::string want;       // the value, on success
        std::string wantError;  // empty: success
    };
    auto spId = [] { return GetSpId(App); };
    auto scimId = [] { return GetSpScimId(App); };
    auto appId = [] { return RequireApplication(App); };
    const Case cases[] = {
        {"the one service principal", spId, lines({" " + SpObj + "\t"}), {GraphSpLookup}, SpObj, ""},
        {"two service principals", spId, lines({SpObj, SpObj2}), {GraphSpLookup}, "", twoSps},
        {"no service principal", spId, "", {GraphSpLookup}, "",
         "no service principal is named 'VRX App': " + runDeployApp},
        {"a service-principal id with a path", spId, lines({PathId}), {GraphSpLookup}, "",
         notAGuid("the id of the service principal 'VRX App'", "\"" + PathId + "\"", GraphSpLookup)},
        {"the one service principal's name", scimId, lines({"client-1"}), {scimLookup}, "client-1", ""},
        {"the names of two", scimId, lines({"client-1", "client-2"}), {scimLookup}, "",
         "2 service principals are named 'VRX App' (client-1, client-2): delete or rename all but one, then run "
         "quenda again"},
        {"no name", scimId, "\n", {scimLookup}, "", "no service principal is named 'VRX App': " + runDeployApp},
        {"the one application", appId, lines({AppObj}), {GraphAppLookup}, AppObj, ""},
        {"no application", appId, "", {GraphAppLookup}, "", "no application is named 'VRX App': " + runDeployApp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({Exited(0, c.output)});
        Result<std::string> got = c.call();
        testing::ExpectOutcome(got, c.wantError);
        if (got) {
            EXPECT_EQ(*got, c.want);
        }
        EXPECT_EQ(runner.Args(), c.wantCalls);
    }
}

TEST_F(GraphDialectTest, UpdateAppUpdatesOnlyTheOneApplicationOfThatName) {
    const Args extra = {"--web-home-page-url", "https://h/vrx/"};
    {
        ScriptedRunner runner({Exited(0, lines({AppObj})), Exited(0)});
        ASSERT_TRUE(UpdateApp(App, extra).has_value());
        EXPECT_EQ(runner.Args(), (std::vector<Args>{GraphAppLookup, testing::AppUpdateRow(AppObj, extra)}));
    }
    {
        // Never one argument of two ids with a line feed between them.
        ScriptedRunner runner({Exited(0, lines({AppObj, AppObj2}))});
        Result<void> got = UpdateApp(App, extra);
        ASSERT_FALSE(got.has_value());
        EXPECT_NE(got.error().Text().find("2 applications are named 'VRX App'"), std::string::npos)
            << got.error().Text();
        EXPECT_EQ(runner.Args(), (std::vector<Args>{GraphAppLookup}));
    }
}

TEST_F(GraphDialectTest, EnsureGroupMakesOnlyAMissingGroup) {
    {
        ScriptedRunner runner({Exited(0, lines({GroupObj}))});
        auto got = EnsureGroup("Viewer");
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, GroupOutcome::Existed);
        EXPECT_EQ(runner.Args(), (std::vector<Args>{groupLookup("Viewer")}));
        EXPECT_TRUE(pauses.Pauses().empty()) << "nothing made, nothing to settle";
    }
    {
        // In place of the settling pause: looked for until Graph lists it.
        ScriptedRunner runner({Exited(0, ""), Exited(0, "{}"), Exited(0, ""), Exited(0, lines({GroupObj}))});
        auto got = EnsureGroup("Logs Viewer");
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, GroupOutcome::Created);
        EXPECT_EQ(runner.Args(), (std::vector<Args>{groupLookup("Logs Viewer"),
                                                    testing::GroupCreateRow("Logs Viewer", "Logs.Viewer"),
                                                    groupLookup("Logs Viewer"), groupLookup("Logs Viewer")}));
        EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{1s}));
    }
    {
        // A refusal made nothing; a creation that may have made the group is not sent again.
        ScriptedRunner runner({Exited(0, ""), Exited(1, "", "ERROR: Insufficient privileges\n")});
        testing::ExpectOutcome(EnsureGroup("Viewer"), "ERROR: Insufficient privileges\n");
        EXPECT_EQ(runner.Args().size(), 2u);
    }
    {
        ScriptedRunner runner({Exited(0, ""), Exited(1, "", NotFoundAd("x")), Exited(0, lines({GroupObj}))});
        auto got = EnsureGroup("Viewer");
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, GroupOutcome::Created);
        EXPECT_EQ(runner.Args(), (std::vector<Args>{groupLookup("Viewer"), testing::GroupCreateRow("Viewer", "Viewer"),
                                                    groupLookup("Viewer")}));
    }
}

// The group goes by its id: today's az resolves a name by prefix when no name matches whole.
TEST_F(GraphDialectTest, AddMemberToGroupAddsByIdOnlyWhenNotAMemberYet) {
    const std::string admins = "AAD DC Administrators";
    const Args userLookup = testing::GraphUserIdLookupRow("ada@example.org");
    const Args check = testing::GraphGroupMemberCheckRow(GroupObj, UserObj);
    const Args add = testing::GroupMemberAddRow(GroupObj, UserObj);
    struct Case {
        std::string name;
        std::vector<ProcessOutcome> answers;
        std::vector<Args> wantCalls;
        std::string wantError;
    };
    const Case cases[] = {
        {"not a member yet",
         {Exited(0, lines({GroupObj})), Exited(0, lines({UserObj})), Exited(0, "false\n"), Exited(0)},
         {groupLookup(admins), userLookup, check, add}, ""},
        {"a member already", {Exited(0, lines({GroupObj})), Exited(0, lines({UserObj})), Exited(0, "true\n")},
         {groupLookup(admins), userLookup, check}, ""},
        {"no such group", {Exited(0, "")}, {groupLookup(admins)},
         "the group 'AAD DC Administrators' is not found in the tenant"},
        {"a group id that is no GUID", {Exited(0, "group-1\n")}, {groupLookup(admins)},
         notAGuid("the id of the group 'AAD DC Administrators'", "\"group-1\"", groupLookup(admins))},
        {"no such user", {Exited(0, lines({GroupObj})), Exited(0, "")}, {groupLookup(admins), userLookup},
         "the tenant has no user with the user principal name 'ada@example.org'"},
        {"a user id that is no GUID", {Exited(0, lines({GroupObj})), Exited(0, lines({UserObj + "?$x"}))},
         {groupLookup(admins), userLookup},
         notAGuid("the id of the user 'ada@example.org'", "\"" + UserObj + "?$x\"", userLookup)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({c.answers.begin(), c.answers.end()});
        Result<void> got = AddMemberToGroup(admins, "ada@example.org");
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
    const std::string sp = lines({SpObj});
    const Case cases[] = {
        {"no tags yet", sp, "[]\n", {tagsRead(SpObj), tagsWrite(SpObj, R"({"tags":["Custom"]})")}, ""},
        {"null tags", sp, "null\n", {tagsRead(SpObj), tagsWrite(SpObj, R"({"tags":["Custom"]})")}, ""},
        {"tag already there is not doubled", sp, R"(["Custom"])", {tagsRead(SpObj)}, ""},
        {"tags that are no list of texts", sp, R"({"a":1})", {tagsRead(SpObj)},
         R"(the service principal's tags are not a list of texts: {"a":1})"},
        // Not the first of two, and never the collection's address with an empty id.
        {"two of that name", lines({SpObj, SpObj2}), "", {},
         "2 service principals are named 'VRX App' (" + SpObj + ", " + SpObj2 +
             "): delete or rename all but one, then run quenda again"},
        {"no service principal found", "\n", "", {},
         "no service principal is named 'VRX App': run quenda deploy-app first"},
        {"an id with a path", lines({PathId}), "", {},
         notAGuid("the id of the service principal 'VRX App'", "\"" + PathId + "\"", GraphSpLookup)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({Exited(0, c.spLookup), Exited(0, c.tagsAnswer), Exited(0)});
        Result<void> got = AddSpTag(App, "Custom");
        testing::ExpectOutcome(got, c.wantError);
        std::vector<Args> want{GraphSpLookup};
        want.insert(want.end(), c.wantAfterLookup.begin(), c.wantAfterLookup.end());
        EXPECT_EQ(runner.Args(), want);
    }
}

}  // namespace
}  // namespace quenda
