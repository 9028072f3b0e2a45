#include "check/management_checks.hpp"

#include "config/config_store.hpp"
#include "support/fakes/fake_vrx_server.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/settings/sample_management_server.hpp"
#include "vrx/vrx.hpp"

#include <gtest/gtest.h>

#include <functional>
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
    server.ScriptDirectorySetup();
    scriptLists(R"({"result":[{"name":"Local"}]})",
                R"({"result":[{"name":"aadds.example.org","href":")" + server.DirectoryHref() + "\"}]}", Empty);
    results = RunManagementChecks(ConfigStoreInstance());
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[1].status, Status::Fail);
    EXPECT_EQ(results[2].status, Status::Warn);
    EXPECT_EQ(results[2].detail, "an Active Directory server named \"aadds.example.org\" at 20.1.2.3 exists already");
}

// What deploy-vrx would do with the entries a first run leaves, as far as the server shows it:
// whether the address is the managed domain's is Azure's to say, so only a warning names it.
TEST_F(ManagementChecksTest, EntriesOfTheDomainSayWhatDeployVrxWouldDoWithThem) {
    const std::string reRun = "deploy-vrx uses them as they are if 20.1.2.3 is the managed domain's secure-LDAP "
                              "address, and stops otherwise; check does not ask Azure for it: quenda status compares "
                              "the two";
    const std::string stops = "deploy-vrx would stop there, as quenda does not change entries: mend or remove it on "
                              "the management server";
    auto element = [this](const char* path, std::string body) {
        return [this, path, body] { server.Script("GET", path, Reply(200, body)); };
    };
    struct Case {
        const char* name;
        bool directory;
        bool userDomain;
        std::function<void()> arrange;
        Status want;
        std::string wantDetail;  // "{ad}" is the entry's href
        std::string wantAdvice;
    };
    const Case cases[] = {
        {"the entry alone", true, false, [] {}, Status::Warn,
         "an Active Directory server named \"aadds.example.org\" at 20.1.2.3 exists already", reRun},
        {"both, as a first run made them", true, true, [] {}, Status::Warn,
         "an Active Directory server at 20.1.2.3 and an external LDAP user domain bound to it, both named "
         "\"aadds.example.org\", exist already",
         reRun},
        {"the entry without an address", true, false,
         element("/rest/active_directory_server/7", R"({"name":"aadds.example.org","address":""})"), Status::Fail,
         "the Active Directory server named \"aadds.example.org\" has no address", stops},
        {"the user domain bound elsewhere", true, true,
         element("/rest/external_ldap_user_domain/9", R"({"auth_method":"/auth/2","ldap_server":["http://h/ad/3"]})"),
         Status::Fail,
         "the external LDAP user domain named \"aadds.example.org\" is bound to http://h/ad/3 rather than the active "
         "directory server {ad}",
         stops},
        {"the user domain without the entry", false, true, [] {}, Status::Fail,
         "an external LDAP user domain named \"aadds.example.org\" exists without an Active Directory server of that "
         "name",
         "deploy-vrx would make the server and then stop at this domain, which is not bound to it: remove the domain "
         "on the management server"},
        {"the entry cannot be read", true, false,
         [this] { server.Script("GET", "/rest/active_directory_server/7", Reply(500, "")); }, Status::Fail,
         "cannot be read: reading \"{ad}\" answered 500", "look at the management server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ScriptDirectorySetup();
        scriptLists(LdapService,
                    c.directory ? R"({"result":[{"name":"aadds.example.org","href":")" + server.DirectoryHref() + "\"}]}"
                                : Empty,
                    c.userDomain ? R"({"result":[{"name":"aadds.example.org","href":")" + server.UserDomainHref() +
                                       "\"}]}"
                                 : Empty);
        c.arrange();
        results = RunManagementChecks(ConfigStoreInstance());
        ASSERT_EQ(results.size(), 3u);
        std::string wantDetail = c.wantDetail;
        if (auto at = wantDetail.find("{ad}"); at != std::string::npos) wantDetail.replace(at, 4, server.DirectoryHref());
        EXPECT_EQ(results[2].status, c.want);
        EXPECT_EQ(results[2].detail, wantDetail);
        EXPECT_EQ(results[2].advice, c.wantAdvice);
    }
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
