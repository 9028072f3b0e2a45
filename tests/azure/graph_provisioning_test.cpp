#include "azure/graph_provisioning.hpp"

#include "config/config_store.hpp"
#include "support/checks/outcome.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/output/captured_main_log.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace quenda {
namespace {

using testing::Exited;
using testing::ScriptedRunner;
using Args = std::vector<std::string>;

const std::string ScimApp = testing::SampleValue("APP_NAME");
const std::string JobPath = "/beta/servicePrincipals/sp-1/synchronization/jobs";
const std::string SchemaPath =
    "/beta/servicePrincipals/sp-1/synchronization/jobs/scim.7868462e3eae47bb9d58896e03ce6c43.scim-1/schema";

// A Graph stand-in on 127.0.0.1 answering the two synchronization requests with chosen statuses.
class GraphProvisioningTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        graph.On("POST", ".*", [this](const httplib::Request&, httplib::Response& response) {
            response.status = turn(jobTurns, jobStatus, response);
            if (!jobAnswer.empty()) response.set_content(jobAnswer, "application/json");
        });
        graph.On("GET", ".*/templates", [this](const httplib::Request&, httplib::Response& response) {
            response.status = turn(listTurns, listStatus, response);
            response.set_content(templatesAnswer, "application/json");
        });
        graph.On("GET", ".*/jobs", [this](const httplib::Request&, httplib::Response& response) {
            response.status = turn(listTurns, listStatus, response);
            response.set_content(jobsAnswer, "application/json");
        });
        graph.On("PUT", ".*", [this](const httplib::Request&, httplib::Response& response) {
            response.status = turn(schemaTurns, schemaStatus, response);
        });
        graph.Start();
        base = "http://127.0.0.1:" + std::to_string(graph.Port());
        testing::SetConfigValues(ConfigStoreInstance(), testing::SampleConfig({{"GRAPH_BASE_ADDRESS", base}}));
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }

    // The rows before the first Graph request: token, service principal id, SCIM id.
    void answerLookups(ScriptedRunner& runner) const {
        runner.Answer(Exited(0, "  secret-token \n"));
        runner.Answer(Exited(0, "sp-1\n"));
        runner.Answer(Exited(0, " scim-1\n"));
    }
    // Every row of a set-up that works: the lookups, then the application's id and its update.
    void answerEveryRow(ScriptedRunner& runner) const {
        answerLookups(runner);
        runner.Answer(Exited(0, "app-1\n"));
        runner.Answer(Exited(0));
    }

    // The next of the statuses set for a kind of request, then its usual one; a 429 asks for 3 s.
    int turn(std::deque<int>& turns, int usual, httplib::Response& response) {
        std::lock_guard lock(turnsMutex);
        int status = usual;
        if (!turns.empty()) {
            status = turns.front();
            turns.pop_front();
        }
        if (status == 429) response.set_header("Retry-After", "3");
        return status;
    }

    std::mutex turnsMutex;  // guards the turns, taken on the server's threads
    std::deque<int> listTurns;
    std::deque<int> jobTurns;
    std::deque<int> schemaTurns;
    testing::LocalHttpServer graph;
    testing::TempDir dir;
    std::string base;
    int jobStatus = 201;
    int schemaStatus = 204;
    std::string jobAnswer;  // empty: no body
    int listStatus = 200;
    std::string templatesAnswer = R"({"value": [{"id": "scim", "factoryTag": "scim"}]})";
    std::string jobsAnswer = R"({"value": []})";
};

TEST_F(GraphProvisioningTest, SetsUpTheJobTheSchemaAndTheAddresses) {
    auto templatePath = dir.Write("scim.json", R"({"id": "APP_SP_ID", "again": "APP_SP_ID", "scim": "APP_SP_SCIM_IP"})");
    ScriptedRunner runner;
    answerEveryRow(runner);

    auto result = GenerateAppScimTemplate(templatePath.string());
    ASSERT_TRUE(result.has_value()) << result.error().Text();

    const std::string address = "https://203.0.113.9/vrx/";
    EXPECT_EQ(runner.Args(), (std::vector<Args>{
                                 testing::AccessTokenRow(base),
                                 testing::ClassicFirstServicePrincipalIdLookupRow(ScimApp),
                                 testing::ClassicServicePrincipalScimIdLookupRow(ScimApp),
                                 testing::ClassicAppIdLookupLongRow(ScimApp),
                                 testing::ClassicAppAddressUpdateRow("app-1", address),
                             }));

    auto requests = graph.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, JobPath);
    EXPECT_EQ(requests[0].body, "\n{ \n    \"templateId\": \"scim\"\n}");
    EXPECT_EQ(requests[0].body.size(), 30u);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].path, SchemaPath);
    EXPECT_EQ(requests[1].body, R"({"id": "sp-1", "again": "sp-1", "scim": "scim-1"})");
    for (const auto& request : requests) {
        SCOPED_TRACE(request.method);
        EXPECT_EQ(request.Header("Authorization"), "Bearer secret-token");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        // Nothing of ours besides the two headers and the body's length.
        for (const char* absent : {"Accept", "User-Agent", "Expect", "Cookie"}) EXPECT_FALSE(request.Has(absent)) << absent;
    }
}

TEST_F(GraphProvisioningTest, UnexpectedStatusesFailWithTheirCode) {
    struct Case {
        const char* name;
        int job;
        int schema;
        std::string want;
        size_t requests;
    };
    const Case cases[] = {
        {"job answered 200", 200, 204, "got unexpected http status code: 200 for creating a provision job", 1},
        {"schema answered 200", 201, 200, "got unexpected http status code: 200 for deploying app SCIM schmea", 2},
        {"schema answered 500", 201, 500, "got unexpected http status code: 500 for deploying app SCIM schmea", 2},
    };
    auto templatePath = dir.Write("scim.json", "{}");
    size_t before = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jobStatus = c.job;
        schemaStatus = c.schema;
        ScriptedRunner runner;
        answerLookups(runner);
        auto result = GenerateAppScimTemplate(templatePath.string());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().Text(), c.want);
        EXPECT_EQ(runner.AnswersLeft(), 0u) << "the application is not updated after a failure";
        size_t now = graph.Requests().size();
        EXPECT_EQ(now - before, c.requests);
        before = now;
    }
}

TEST_F(GraphProvisioningTest, EarlyFailuresSendNothingToGraph) {
    auto templatePath = dir.Write("scim.json", "{}");
    {
        SCOPED_TRACE("token row fails");
        ScriptedRunner runner({Exited(1, "", "ERROR: Please run 'az login' to setup account.\n")});
        auto result = GenerateAppScimTemplate(templatePath.string());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().Text(),
                  "failed in getting an access token for Graph API: ERROR: Please run 'az login' to setup account.\n");
    }
    {
        SCOPED_TRACE("template missing: read after the token and both ids");
        ScriptedRunner runner;
        answerLookups(runner);
        const std::string missing = (dir.Path() / "missing.json").string();
        auto result = GenerateAppScimTemplate(missing);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().Text(), "open " + missing + ": No such file or directory");
        EXPECT_EQ(runner.AnswersLeft(), 0u);
    }
    {
        SCOPED_TRACE("a template that never ends is refused, not read for ever");
        ScriptedRunner runner;
        answerLookups(runner);
        auto result = GenerateAppScimTemplate("/dev/zero");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().Text(), "/dev/zero is larger than 4 MiB");
    }
    EXPECT_TRUE(graph.Requests().empty());
}

// The middle part of a job's id is the tenant's: only Graph's answer to the creation knows it.
TEST_F(GraphProvisioningTest, TheSchemaGoesToTheJobGraphAnsweredWith) {
    struct Case {
        const char* name;
        std::string answer;
        std::string wantSchemaPath;
    };
    const std::string jobs = "/beta/servicePrincipals/sp-1/synchronization/jobs/";
    const Case cases[] = {
        {"the job's id", R"({"id": "scim.7928d5b574424e2c9ba5d9c4f0f7cb33.f2e1", "templateId": "scim"})",
         jobs + "scim.7928d5b574424e2c9ba5d9c4f0f7cb33.f2e1/schema"},
        {"no body", "", SchemaPath},
        {"no id", R"({"templateId": "scim"})", SchemaPath},
        {"an id that would change the address", R"({"id": "../../applications"})", SchemaPath},
        {"not JSON", "<html>", SchemaPath},
    };
    auto templatePath = dir.Write("scim.json", "{}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jobAnswer = c.answer;
        ScriptedRunner runner;
        answerEveryRow(runner);
        const size_t before = graph.Requests().size();
        auto result = GenerateAppScimTemplate(templatePath.string());
        ASSERT_TRUE(result.has_value()) << result.error().Text();
        auto requests = graph.Requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests.back().path, c.wantSchemaPath);
    }
}

// Current releases: object ids are GUIDs, and each look-up by name takes the one object of it.
class GraphDialectProvisioningTest : public GraphProvisioningTest {
protected:
    void SetUp() override {
        GraphProvisioningTest::SetUp();
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "graph");
        jobAnswer = R"({"id": "scim.t.new"})";
        templatePath = dir.Write("scim.json", R"({"id": "APP_SP_ID", "name": "APP_SP_SCIM_IP"})").string();
    }
    // The rows of a set-up that works, each answered with one object.
    static void answerEveryRow(ScriptedRunner& runner) {
        runner.Answer(Exited(0, "secret-token\n"));
        runner.Answer(Exited(0, GraphSp + "\n"));
        runner.Answer(Exited(0, "client-1\n"));
        runner.Answer(Exited(0, GraphApp + "\n"));
        runner.Answer(Exited(0));
    }
    // method and path of each request from the before-th on
    std::vector<std::string> requestsFrom(size_t before) {
        std::vector<std::string> got;
        auto requests = graph.Requests();
        for (size_t i = before; i < requests.size(); ++i) got.push_back(requests[i].method + " " + requests[i].path);
        return got;
    }

    static inline const std::string GraphSp = "5a4db0c5-0000-4000-8000-000000000011";
    static inline const std::string GraphSp2 = "5a4db0c5-0000-4000-8000-000000000012";
    static inline const std::string GraphApp = "5a4db0c5-0000-4000-8000-000000000001";
    static inline const std::string GraphApp2 = "5a4db0c5-0000-4000-8000-000000000002";
    static inline const std::string Sync = "/beta/servicePrincipals/" + GraphSp + "/synchronization";
    std::string templatePath;
    // Graph's refusals are waited out through the pause seam.
    testing::PauseRecorder pauses;
};

// Only a principal that offers the SCIM template can have a job; a job made by an earlier run is
// used again; a refusal says which permission is missing.
TEST_F(GraphDialectProvisioningTest, ChecksTheTemplateAndReusesTheJob) {
    struct Case {
        const char* name;
        std::string templates;
        std::string jobs;
        int listStatus;
        std::vector<std::string> wantRequests;  // method and path
        std::string wantError;                  // empty: success
        bool wantHint;
    };
    const Case cases[] = {
        {"a new job", R"({"value": [{"id": "scim"}]})", R"({"value": [{"id": "other.1.2", "templateId": "other"}]})",
         200,
         {"GET " + Sync + "/templates", "GET " + Sync + "/jobs", "POST " + Sync + "/jobs",
          "PUT " + Sync + "/jobs/scim.t.new/schema"},
         "", false},
        {"the job of an earlier run", R"({"value": [{"id": "scim"}]})",
         R"({"value": [{"id": "scim.t.old", "templateId": "scim"}]})", 200,
         {"GET " + Sync + "/templates", "GET " + Sync + "/jobs", "PUT " + Sync + "/jobs/scim.t.old/schema"}, "", false},
        {"no SCIM template offered", R"({"value": [{"id": "dataBricks"}]})", R"({"value": []})", 200,
         {"GET " + Sync + "/templates"},
         "the service principal of 'VRX App' offers no \"scim\" synchronization template (it offers dataBricks), so it "
         "cannot be provisioned: only an application made from Microsoft Graph's template for applications outside "
         "the gallery can; delete or rename the application and run quenda deploy-app to make one",
         false},
        {"none offered", R"({"value": []})", R"({"value": []})", 200, {"GET " + Sync + "/templates"},
         "the service principal of 'VRX App' offers no \"scim\" synchronization template (it offers none), so it "
         "cannot be provisioned: only an application made from Microsoft Graph's template for applications outside "
         "the gallery can; delete or rename the application and run quenda deploy-app to make one",
         false},
        // Refused for now as Graph refuses a new service principal, then for good: five tries.
        {"refused", "", "", 403,
         {"GET " + Sync + "/templates", "GET " + Sync + "/templates", "GET " + Sync + "/templates",
          "GET " + Sync + "/templates", "GET " + Sync + "/templates"},
         "got unexpected http status code: 403 for reading the synchronization templates", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        templatesAnswer = c.templates;
        jobsAnswer = c.jobs;
        listStatus = c.listStatus;
        ScriptedRunner runner;
        answerEveryRow(runner);
        const size_t before = graph.Requests().size();
        ::testing::internal::CaptureStderr();
        auto result = GenerateAppScimTemplate(templatePath);
        const std::string err = ::testing::internal::GetCapturedStderr();
        testing::ExpectOutcome(result, c.wantError);
        EXPECT_EQ(requestsFrom(before), c.wantRequests);
        EXPECT_EQ(err.find("Synchronization.ReadWrite.All") != std::string::npos, c.wantHint) << err;
    }
}

TEST_F(GraphDialectProvisioningTest, SetsUpTheOneServicePrincipalAndApplicationOfThatName) {
    ScriptedRunner runner;
    answerEveryRow(runner);
    auto result = GenerateAppScimTemplate(templatePath);
    ASSERT_TRUE(result.has_value()) << result.error().Text();
    // The application is found before anything is made, and updated by that id at the end.
    EXPECT_EQ(runner.Args(), (std::vector<Args>{
                                 testing::AccessTokenRow(base),
                                 testing::GraphServicePrincipalIdLookupRow(ScimApp),
                                 testing::GraphServicePrincipalScimIdLookupRow(ScimApp),
                                 testing::GraphAppIdLookupRow(ScimApp),
                                 testing::GraphAppAddressUpdateRow(GraphApp, "https://203.0.113.9/vrx/"),
                             }));
    auto requests = graph.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests.back().body, R"({"id": ")" + GraphSp + R"(", "name": "client-1"})");
}

// Two objects of the name end the set-up naming both, none says to run deploy-app first, and an id
// that is no GUID is quoted with the row it came from: each before anything goes to Graph.
TEST_F(GraphDialectProvisioningTest, EndsBeforeAnyRequestUnlessEachObjectIsTheOneOfItsName) {
    const std::string spLookup = "az ad sp list --filter displayName eq 'VRX App' --query [].id -o tsv";
    const std::string pathId = GraphSp + "/../../applications/" + GraphApp + "?x=1";
    struct Case {
        const char* name;
        std::vector<std::string> outputs;  // of the rows after the token's
        std::string wantError;
    };
    const Case cases[] = {
        {"two service principals", {GraphSp + "\n" + GraphSp2 + "\n"},
         "2 service principals are named 'VRX App' (" + GraphSp + ", " + GraphSp2 +
             "): delete or rename all but one, then run quenda again"},
        {"no service principal", {""}, "no service principal is named 'VRX App': run quenda deploy-app first"},
        {"a service-principal id that changes the path", {pathId + "\n"},
         "the id of the service principal 'VRX App' is not a GUID: \"" + pathId + "\" (printed by " + spLookup + ")"},
        {"an empty id among blanks", {" \t\n\n"},
         "no service principal is named 'VRX App': run quenda deploy-app first"},
        {"two applications", {GraphSp + "\n", "client-1\n", GraphApp + "\n" + GraphApp2 + "\n"},
         "2 applications are named 'VRX App' (" + GraphApp + ", " + GraphApp2 +
             "): delete or rename all but one, then run quenda again"},
        {"no application", {GraphSp + "\n", "client-1\n", ""},
         "no application is named 'VRX App': run quenda deploy-app first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner;
        runner.Answer(Exited(0, "secret-token\n"));
        for (const auto& output : c.outputs) runner.Answer(Exited(0, output));
        const size_t before = graph.Requests().size();
        auto result = GenerateAppScimTemplate(templatePath);
        testing::ExpectOutcome(result, c.wantError);
        EXPECT_EQ(runner.AnswersLeft(), 0u);
        EXPECT_EQ(runner.Calls().size(), c.outputs.size() + 1) << "nothing after the look-up that failed";
        EXPECT_EQ(requestsFrom(before), std::vector<std::string>{});
    }
}

// A job whose own id Graph's answer does not give goes by the id made from the service
// principal's name, which then goes into the URL: a name of another shape ends the set-up.
TEST_F(GraphDialectProvisioningTest, AJobIdMadeFromTheNameIsChecked) {
    jobAnswer = R"({"templateId": "scim"})";
    const std::string fixed = "scim.7868462e3eae47bb9d58896e03ce6c43.";
    struct Case {
        const char* name;
        std::string scimName;
        std::string wantSchemaPath;  // empty: fails
    };
    const Case cases[] = {
        {"the application id as the name", "client-1", Sync + "/jobs/" + fixed + "client-1/schema"},
        {"an address as the name", "https://app.example/x?y", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({Exited(0, "secret-token\n"), Exited(0, GraphSp + "\n"), Exited(0, c.scimName + "\n"),
                               Exited(0, GraphApp + "\n"), Exited(0)});
        const size_t before = graph.Requests().size();
        auto result = GenerateAppScimTemplate(templatePath);
        const std::vector<std::string> made = {"GET " + Sync + "/templates", "GET " + Sync + "/jobs",
                                               "POST " + Sync + "/jobs"};
        std::vector<std::string> want = made;
        if (c.wantSchemaPath.empty()) {
            const std::string lookup =
                "az ad sp list --filter displayName eq 'VRX App' --query [].servicePrincipalNames[0] -o tsv";
            testing::ExpectOutcome(result, "the job id made from the first service-principal name of 'VRX App' is not "
                                           "a synchronization job's id (letters, digits, '.', '-', '_'): \"" +
                                               fixed + c.scimName +
                                               "\" (Microsoft Graph's answer to the job's creation named no id; the "
                                               "name was printed by " + lookup + ")");
        } else {
            testing::ExpectOutcome(result, "");
            want.push_back("PUT " + c.wantSchemaPath);
        }
        EXPECT_EQ(requestsFrom(before), want);
    }
}

// Graph catching up with a new service principal (403, 409, 404 for a job just made) and
// throttling (429 with Retry-After): each call is made again after its pause, and the job refused
// for now is looked for before it is asked for again, so there is one.
TEST_F(GraphDialectProvisioningTest, WaitsOutGraphCatchingUpAndThrottling) {
    using namespace std::chrono_literals;
    listTurns = {403, 409, 429};
    jobTurns = {409};
    schemaTurns = {404};
    ScriptedRunner runner;
    answerEveryRow(runner);
    const size_t before = graph.Requests().size();
    testing::CapturedMainLog log;
    ASSERT_TRUE(GenerateAppScimTemplate(templatePath).has_value());
    EXPECT_EQ(requestsFrom(before),
              (std::vector<std::string>{"GET " + Sync + "/templates", "GET " + Sync + "/templates",
                                        "GET " + Sync + "/templates", "GET " + Sync + "/templates",
                                        "GET " + Sync + "/jobs", "POST " + Sync + "/jobs", "GET " + Sync + "/jobs",
                                        "POST " + Sync + "/jobs", "PUT " + Sync + "/jobs/scim.t.new/schema",
                                        "PUT " + Sync + "/jobs/scim.t.new/schema"}));
    // 403 and 409 pause 1 s and 2 s, the 429 the 3 s Graph asked for; the job's 409 and the
    // schema's 404 are the first of their calls.
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{1s, 2s, 3s, 1s, 1s}));
    EXPECT_NE(log.Text().find("Microsoft Graph asks quenda to wait (429, Retry-After)"), std::string::npos)
        << log.Text();
}

TEST_F(GraphProvisioningTest, AFailedExchangeIsReturnedWithoutTheToken) {
    // Nothing listens on the port once the stand-in is stopped.
    graph.Stop();
    auto result = CreateProvisioningJob("Bearer secret-token", "sp-1");
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().Text().find(JobPath), std::string::npos) << result.error().Text();
    EXPECT_EQ(result.error().Text().find("secret-token"), std::string::npos);
}

}  // namespace
}  // namespace quenda
