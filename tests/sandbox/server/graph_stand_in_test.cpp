// The Graph stand-in as quenda's SCIM set-up meets it: on the simulated management server's
// port, in the server's stateful mode.

#include "server/vrx_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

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

}  // namespace
}  // namespace graph_stand_in_test
}  // namespace quenda
