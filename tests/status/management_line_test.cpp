#include "status/management_line.hpp"

#include "config/config_store.hpp"
#include "support/fakes/fake_vrx_server.hpp"
#include "support/fixtures/settings/sample_management_server.hpp"
#include "vrx/vrx.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using vrx::testing::FakeVrxServer;
using vrx::testing::Reply;

class StatusManagementLineTest : public ::testing::Test {
protected:
    void SetUp() override { testing::UseSampleManagementServer(server); }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        vrx::resetVrxInstanceForTest();
    }

    // The entry deploy-vrx made, as the server lists it and as it answers for it.
    void scriptEntry(const std::string& address) {
        const std::string href = server.Url("/rest/active_directory_server/7");
        server.Script("GET", "/rest/active_directory_server",
                      Reply(200, R"({"result":[{"name":"other.example.org","href":"/ad/1"},)"
                                 R"({"name":"aadds.example.org","href":")" + href + R"("}]})"));
        server.Script("GET", "/rest/active_directory_server/7",
                      Reply(200, R"({"name":"aadds.example.org","address":")" + address +
                                     R"(","port":636,"protocol":"ldaps","key":7})"));
    }

    std::vector<CheckResult> lines(const std::string& azureAddress) {
        return ManagementLines(ConfigStoreInstance(), "aadds.example.org", azureAddress);
    }

    FakeVrxServer server;
};

TEST_F(StatusManagementLineTest, AnEntryAtAzuresAddressIsOkAndNothingIsChanged) {
    scriptEntry("20.50.1.2");
    const auto found = lines("20.50.1.2");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].status, Status::Ok);
    EXPECT_EQ(found[0].detail, "the entry \"aadds.example.org\" points at \"20.50.1.2\", as Azure reports");
    std::vector<std::string> sent;
    for (const auto& request : server.Requests()) sent.push_back(request.method + " " + request.path);
    EXPECT_EQ(sent, (std::vector<std::string>{"POST /6.7/login", "GET /6.7/api", "GET /rest/active_directory_server",
                                              "GET /rest/active_directory_server/7", "PUT /rest/logout"}));
}

TEST_F(StatusManagementLineTest, AChangedAddressWarnsNamingWhatToSet) {
    scriptEntry("20.50.1.2");
    const auto found = lines("51.1.1.1");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].status, Status::Warn);
    EXPECT_EQ(found[0].detail, "the entry \"aadds.example.org\" points at \"20.50.1.2\"; Azure reports \"51.1.1.1\"");
    EXPECT_EQ(found[0].advice, "set 51.1.1.1 as its address on the management server");
}

TEST_F(StatusManagementLineTest, NoEntryOrNoSignIn) {
    server.Script("GET", "/rest/active_directory_server", Reply(200, R"({"result":[{"name":"other.example.org"}]})"));
    auto found = lines("20.50.1.2");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].status, Status::Warn);
    EXPECT_EQ(found[0].detail, "no entry named \"aadds.example.org\"");
    EXPECT_EQ(found[0].advice, "run deploy-vrx");

    server.Script("POST", "/6.7/login", Reply(401, R"({"details":"bad key"})"));
    found = lines("20.50.1.2");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].status, Status::Fail);
    EXPECT_EQ(found[0].label, "management server");
    EXPECT_EQ(found[0].detail.find("access-key-123"), std::string::npos) << "the key is a secret";
}

TEST(StatusEntryAddressLine, AzureWithoutAnAddressCannotBeComparedWith) {
    const CheckResult line = EntryAddressLine("aadds.example.org", "20.50.1.2", "");
    EXPECT_EQ(line.status, CheckResult::Status::Warn);
    EXPECT_NE(line.detail.find("Azure reports no secure-LDAP address"), std::string::npos);
}

}  // namespace
}  // namespace quenda
