#include "check/management_checks.hpp"

#include "config/config_store.hpp"
#include "support/fakes/fake_vrx_server.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/settings/sample_management_server.hpp"
#include "vrx/vrx.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using vrx::testing::FakeVrxServer;
using vrx::testing::Reply;

class ManagementChecksTest : public ::testing::Test {
protected:
    void SetUp() override { testing::UseSampleManagementServer(server); }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        vrx::resetVrxInstanceForTest();
    }

    // The directory as deploy-vrx finds it before its first run, unless a case scripted otherwise.
    void scriptLists(const std::string& services, const std::string& directories, const std::string& domains) {
        server.Script("GET", "/rest/authentication_service", Reply(200, services));
        server.Script("GET", "/rest/active_directory_server", Reply(200, directories));
        server.Script("GET", "/rest/external_ldap_user_domain", Reply(200, domains));
    }

    std::vector<std::pair<std::string, Status>> lines() const {
        std::vector<std::pair<std::string, Status>> found;
        for (const CheckResult& result : results) found.emplace_back(result.label, result.status);
        return found;
    }

    FakeVrxServer server;
    std::vector<CheckResult> results;
};

const std::string LdapService = R"({"result":[{"name":"Local"},{"name":"LDAP Authentication","href":"/auth/2"}]})";
const std::string OtherDirectory = R"({"result":[{"name":"other.example.org","href":"/ad/1"}]})";
const std::string Empty = R"({"result":[]})";

TEST_F(ManagementChecksTest, SignsInLooksAndSignsOutChangingNothing) {
    scriptLists(LdapService, OtherDirectory, Empty);
    results = RunManagementChecks(ConfigStoreInstance());
    EXPECT_EQ(lines(), (std::vector<std::pair<std::string, Status>>{{"management server", Status::Ok},
                                                                    {"LDAP Authentication", Status::Ok},
                                                                    {"management server entries", Status::Ok}}));
    std::vector<std::string> sent;
    for (const auto& request : server.Requests()) sent.push_back(request.method + " " + request.path);
    EXPECT_EQ(sent, (std::vector<std::string>{"POST /6.7/login", "GET /6.7/api", "GET /rest/authentication_service",
                                              "GET /rest/active_directory_server",
                                              "GET /rest/external_ldap_user_domain", "PUT /rest/logout"}));
    for (const CheckResult& result : results) EXPECT_EQ(result.detail.find("key"), std::string::npos) << result.detail;
}

TEST_F(ManagementChecksTest, NoLdapServiceFailsAndAnEntryOfTheDomainWarns) {
    scriptLists(R"({"result":[{"name":"Local"}]})", R"({"result":[{"name":"aadds.example.org","href":"/ad/7"}]})",
                Empty);
    results = RunManagementChecks(ConfigStoreInstance());
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].status, Status::Fail);
    EXPECT_EQ(results[2].status, Status::Warn);
    EXPECT_EQ(results[2].detail, "an Active Directory server named \"aadds.example.org\" exists already");
    EXPECT_NE(results[2].advice.find("already exists"), std::string::npos);
}

TEST_F(ManagementChecksTest, ARefusedKeyEndsTheLooks) {
    server.Script("POST", "/6.7/login", Reply(401, R"({"error":"invalid access key"})"));
    results = RunManagementChecks(ConfigStoreInstance());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, Status::Fail);
    EXPECT_NE(results[0].detail.find("signing in at \"127.0.0.1:"), std::string::npos) << results[0].detail;
    // The words deploy-vrx's hint uses for the same answer.
    EXPECT_TRUE(results[0].advice.starts_with("hint: VRX.KEY was refused: ")) << results[0].advice;
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(ManagementChecksTest, NoAddressIsAFailureBeforeAnyRequest) {
    ConfigStoreInstance().Set("VRX.IP_ADDRESS", std::string(""));
    results = RunManagementChecks(ConfigStoreInstance());
    EXPECT_EQ(lines(), (std::vector<std::pair<std::string, Status>>{{"VRX.IP_ADDRESS", Status::Fail}}));
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace quenda
