#include "azure/graph_provisioning.hpp"

#include "support/fakes/scripted_runner.hpp"
#include "config/config_store.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/fixtures/az_rows.hpp"
#include "support/fixtures/sample_config.hpp"
#include "support/fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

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
            response.status = jobStatus;
        });
        graph.On("PUT", ".*", [this](const httplib::Request&, httplib::Response& response) {
            response.status = schemaStatus;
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

    testing::LocalHttpServer graph;
    testing::TempDir dir;
    std::string base;
    int jobStatus = 201;
    int schemaStatus = 204;
};

TEST_F(GraphProvisioningTest, SetsUpTheJobTheSchemaAndTheAddresses) {
    auto templatePath = dir.Write("scim.json", R"({"id": "APP_SP_ID", "again": "APP_SP_ID", "scim": "APP_SP_SCIM_IP"})");
    ScriptedRunner runner;
    answerLookups(runner);
    runner.Answer(Exited(0, "app-1\n"));
    runner.Answer(Exited(0));

    auto result = GenerateAppScimTemplate(templatePath.string());
    ASSERT_TRUE(result.has_value()) << result.error().Text();

    const std::string address = "https://203.0.113.9/vrx/";
    EXPECT_EQ(runner.Args(), (std::vector<Args>{
                                 testing::AccessTokenRow(base),
                                 testing::ClassicFirstServicePrincipalIdLookupRow(ScimApp),
                                 testing::ServicePrincipalScimIdLookupRow(ScimApp),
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
    EXPECT_TRUE(graph.Requests().empty());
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
