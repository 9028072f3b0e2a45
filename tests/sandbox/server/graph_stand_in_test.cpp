// The Graph stand-in as quenda's SCIM set-up meets it: on the simulated management server's
// port, in the server's stateful mode.

#include "server/vrx_server.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace graph_stand_in_test {
namespace {

using sandbox::VrxServer;

sandbox::VrxServerOptions stateful() {
    sandbox::VrxServerOptions options;
    options.mode = sandbox::VrxMode::Stateful;
    return options;
}

TEST(SimulatedGraphTest, CreatesAJobAndTakesItsSchema) {
    VrxServer server(stateful());
    httplib::Client client("127.0.0.1", server.Port());
    const httplib::Headers bearer = {{"Authorization", "Bearer token"}};
    auto job = client.Post("/beta/servicePrincipals/sp-1/synchronization/jobs", bearer,
                           R"({"templateId":"scim"})", "application/json");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, 201);
    auto schema = client.Put("/beta/servicePrincipals/sp-1/synchronization/jobs/scim.7868462e3eae47bb9d58896e03ce6c43.sp-1/schema",
                             bearer, "{}", "application/json");
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->status, 204);
    EXPECT_EQ(server.State()["synchronization_jobs"][0]["schema"], true);
    auto anonymous = client.Post("/beta/servicePrincipals/sp-1/synchronization/jobs", "{}", "application/json");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
}

// A tenant as the sandbox's az leaves it: a principal made from the non-gallery application
// template, and one made from an ordinary application registration.
class TodaysGraphTest : public ::testing::Test {
protected:
    TodaysGraphTest() {
        dir.Write("azure.json", R"({"servicePrincipals": [
            {"id": "sp-made", "appId": "app-made", "servicePrincipalNames": ["app-made"],
             "applicationTemplateId": "8adf8e6e-67b2-4cf2-a259-e3dc5476c621"},
            {"id": "sp-plain", "appId": "app-plain", "servicePrincipalNames": ["app-plain"]}]})");
    }
    sandbox::VrxServerOptions today(bool forbidden = false) {
        sandbox::VrxServerOptions options = stateful();
        options.azureDir = dir.Path().string();
        options.dialect = sandbox::Dialect::Graph;
        options.graphForbidden = forbidden;
        return options;
    }

    testing::TempDir dir;
    const httplib::Headers bearer = {{"Authorization", "Bearer token"}};
};

TEST_F(TodaysGraphTest, AJobNeedsATemplateThePrincipalOffersAndGetsATenantSpecificId) {
    VrxServer server(today());
    httplib::Client client("127.0.0.1", server.Port());
    struct Case {
        const char* name;
        const char* path;
        int status;
        nlohmann::json value;
    };
    const Case templates[] = {
        {"made from the non-gallery template", "/beta/servicePrincipals/sp-made/synchronization/templates", 200,
         nlohmann::json::array({"scim"})},
        {"on v1.0 as well", "/v1.0/servicePrincipals/sp-made/synchronization/templates", 200,
         nlohmann::json::array({"scim"})},
        {"an ordinary registration", "/beta/servicePrincipals/sp-plain/synchronization/templates", 200,
         nlohmann::json::array()},
        {"no such principal", "/beta/servicePrincipals/sp-none/synchronization/templates", 404, nullptr},
    };
    for (const auto& c : templates) {
        SCOPED_TRACE(c.name);
        auto answer = client.Get(c.path, bearer);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (c.status != 200) continue;
        nlohmann::json ids = nlohmann::json::array();
        const auto body = nlohmann::json::parse(answer->body);
        for (const auto& offered : body["value"]) {
            EXPECT_EQ(offered["factoryTag"], "scim");
            ids.push_back(offered["id"]);
        }
        EXPECT_EQ(ids, c.value);
    }

    // The template, the tenant's id without dashes, a new GUID.
    const std::regex jobId(
        R"(scim\.5a4db0c57e7a40008000000000000002\.[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-8[0-9a-f]{3}-[0-9a-f]{12})");
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        auto job = client.Post("/beta/servicePrincipals/sp-made/synchronization/jobs", bearer, R"({"templateId":"scim"})",
                               "application/json");
        ASSERT_TRUE(job);
        ASSERT_EQ(job->status, 201);
        ids.push_back(nlohmann::json::parse(job->body)["id"]);
        EXPECT_TRUE(std::regex_match(ids.back(), jobId)) << ids.back();
    }
    EXPECT_NE(ids[0], ids[1]);
    auto schema = [&](const std::string& id) {
        return client.Put("/beta/servicePrincipals/sp-made/synchronization/jobs/" + id + "/schema", bearer, "{}",
                          "application/json");
    };
    EXPECT_EQ(schema(ids[1])->status, 204);
    EXPECT_EQ(schema("scim.7868462e3eae47bb9d58896e03ce6c43.app-made")->status, 404);  // the id of old
    EXPECT_EQ(server.State()["synchronization_jobs"][1]["schema"], true);

    // A template the principal does not offer, on either principal.
    for (const auto& [path, body] :
         {std::pair{"/beta/servicePrincipals/sp-plain/synchronization/jobs", R"({"templateId":"scim"})"},
          std::pair{"/beta/servicePrincipals/sp-made/synchronization/jobs", R"({"templateId":"customappsso"})"}}) {
        SCOPED_TRACE(body);
        auto refused = client.Post(path, bearer, body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400);
        EXPECT_EQ(nlohmann::json::parse(refused->body)["error"]["code"], "BadRequest");
    }
    EXPECT_EQ(server.State()["synchronization_jobs"].size(), 2u);
}

TEST_F(TodaysGraphTest, OnDemandEverySynchronizationRequestIsForbidden) {
    VrxServer server(today(true));
    httplib::Client client("127.0.0.1", server.Port());
    const std::string denied =
        R"({"error":{"code":"Authorization_RequestDenied","message":"Insufficient privileges to complete the operation."}})";
    for (const auto& answer : {client.Get("/beta/servicePrincipals/sp-made/synchronization/templates", bearer),
                               client.Post("/beta/servicePrincipals/sp-made/synchronization/jobs", bearer,
                                           R"({"templateId":"scim"})", "application/json"),
                               client.Put("/v1.0/servicePrincipals/sp-made/synchronization/jobs/j/schema", bearer, "{}",
                                          "application/json")}) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 403);
        EXPECT_EQ(answer->body, denied);
    }
    EXPECT_EQ(client.Get("/beta/servicePrincipals/sp-made/synchronization/templates")->status, 401);  // no token first
    EXPECT_TRUE(server.State()["synchronization_jobs"].empty());
}

// Graph catching up and shedding load, each steered: a new service principal's synchronization
// refused for now, a new job not there at once, throttling with the pause to keep.
TEST_F(TodaysGraphTest, OnDemandGraphRefusesForNowHidesANewJobAndThrottles) {
    const std::string templates = "/beta/servicePrincipals/sp-made/synchronization/templates";
    const std::string jobs = "/beta/servicePrincipals/sp-made/synchronization/jobs";
    {
        sandbox::VrxServerOptions options = today();
        options.graphLag.refusals = 3;
        VrxServer server(options);
        httplib::Client client("127.0.0.1", server.Port());
        std::vector<int> statuses;
        for (int i = 0; i < 4; ++i) statuses.push_back(client.Get(templates, bearer)->status);
        EXPECT_EQ(statuses, (std::vector<int>{403, 409, 403, 200}));
        // Counted for each service principal on its own.
        EXPECT_EQ(client.Get("/beta/servicePrincipals/sp-plain/synchronization/templates", bearer)->status, 403);
    }
    {
        sandbox::VrxServerOptions options = today();
        options.graphLag.lagReads = 2;
        VrxServer server(options);
        httplib::Client client("127.0.0.1", server.Port());
        auto job = client.Post(jobs, bearer, R"({"templateId":"scim"})", "application/json");
        ASSERT_EQ(job->status, 201);
        const std::string schema = jobs + "/" + nlohmann::json::parse(job->body)["id"].get<std::string>() + "/schema";
        EXPECT_EQ(nlohmann::json::parse(client.Get(jobs, bearer)->body)["value"].size(), 0u);
        EXPECT_EQ(client.Put(schema, bearer, "{}", "application/json")->status, 404);
        EXPECT_EQ(client.Put(schema, bearer, "{}", "application/json")->status, 204);
        EXPECT_EQ(nlohmann::json::parse(client.Get(jobs, bearer)->body)["value"].size(), 1u);
    }
    {
        sandbox::VrxServerOptions options = today();
        options.graphLag.throttled = 1;
        options.graphLag.retryAfterSeconds = 5;
        VrxServer server(options);
        httplib::Client client("127.0.0.1", server.Port());
        auto throttled = client.Get(templates, bearer);
        EXPECT_EQ(throttled->status, 429);
        EXPECT_EQ(throttled->get_header_value("Retry-After"), "5");
        EXPECT_EQ(client.Get(templates, bearer)->status, 200);
    }
}

}  // namespace
}  // namespace graph_stand_in_test
}  // namespace quenda
