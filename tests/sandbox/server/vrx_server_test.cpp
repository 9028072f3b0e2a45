// The sandbox's management server in its stateful mode, driven by quenda's own client library,
// so the simulation and the client are checked against each other.

#include "server/vrx_server.hpp"
#include "vrx/client.hpp"
#include "vrx/vrx.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace vrx_server_test {
namespace {

using sandbox::VrxMode;
using sandbox::VrxServer;
using sandbox::VrxServerOptions;

VrxServerOptions stateful() {
    VrxServerOptions options;
    options.mode = VrxMode::Stateful;
    options.accessKey = "the-key";
    return options;
}

class SimulatedVrxTest : public ::testing::Test {
protected:
    SimulatedVrxTest() : server(stateful()) { vrx::resetClientForTest(); }
    ~SimulatedVrxTest() override { vrx::resetClientForTest(); }

    vrx::Vrx session(const std::string& key = "the-key") const {
        vrx::Vrx v;
        v.APIVersion = "6.7";
        v.Hostname = "127.0.0.1";
        v.Port = std::to_string(server.Port());
        v.AccessKey = key;
        return v;
    }
    static vrx::ActiveDirectoryLDAPS entry(const std::string& name) {
        vrx::ActiveDirectoryLDAPS record;
        record.Address = "20.50.0.4";
        record.Name = name;
        record.BindPassword = "secret-bind";
        record.Protocol = "ldaps";
        record.Port = 636;
        return record;
    }

    VrxServer server;
};

TEST_F(SimulatedVrxTest, SignsInWithTheKeyAndACookieAndOutAgain) {
    vrx::Vrx wrong = session("not-the-key");
    auto refused = wrong.Login();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Text(), "unexpected http status 401 received");

    vrx::Vrx v = session();
    ASSERT_TRUE(v.Login()) << "sign-in";
    ASSERT_TRUE(v.EntryPoints);
    for (const char* rel : {"logout", "admin_user", "authentication_service", "active_directory_server",
                            "external_ldap_user_domain"}) {
        EXPECT_TRUE(v.EntryPoints->contains(rel)) << rel;
    }
    EXPECT_EQ(server.State()["sessions"], 1);
    ASSERT_TRUE(v.Logout());
    EXPECT_FALSE(v.SetCookie);  // only a 204 clears the session
    EXPECT_EQ(server.State()["sessions"], 0);
}

TEST_F(SimulatedVrxTest, KeepsEntriesAndRefusesASecondOfOneName) {
    vrx::Vrx v = session();
    ASSERT_TRUE(v.Login());
    auto first = v.CreateActiveDirectoryLdap(entry("aadds.example.org"));
    ASSERT_TRUE(first.response);
    EXPECT_EQ(first.response->status, 201);
    auto second = v.CreateActiveDirectoryLdap(entry("aadds.example.org"));
    ASSERT_TRUE(second.response);
    EXPECT_EQ(second.response->status, 400);
    auto message = nlohmann::json::parse(second.response->body, nullptr, false);
    ASSERT_TRUE(message.is_object()) << second.response->body;
    EXPECT_NE(message["message"].get<std::string>().find("already exists"), std::string::npos);

    auto service = v.FindExternalLdap();
    ASSERT_TRUE(service);
    auto ad = v.FindExternalActiveDirectory("aadds.example.org");
    ASSERT_TRUE(ad);
    vrx::ExternalLDAPUser domain;
    domain.Name = "aadds.example.org";
    domain.AuthMethod = service->at("href");
    domain.LdapServer = std::vector<std::string>{ad->at("href")};
    domain.IsDefault = true;
    auto created = v.CreateLdapExternalUser(domain);
    ASSERT_TRUE(created.response);
    EXPECT_EQ(created.response->status, 201);
    auto listed = v.ExternalLdapDomain("aadds.example.org");
    ASSERT_TRUE(listed);

    // Each element reads back with what a re-run of deploy-vrx compares: the entry's address,
    // the domain's references as they were sent.
    auto address = v.ActiveDirectoryServerAddress(ad->at("href"));
    ASSERT_TRUE(address) << address.error().Text();
    EXPECT_EQ(*address, "20.50.0.4");
    auto read = v.ExternalLdapDomainAt(listed->at("href"));
    ASSERT_TRUE(read) << read.error().Text();
    EXPECT_EQ(read->AuthMethod, domain.AuthMethod);
    EXPECT_EQ(read->LdapServer, domain.LdapServer);

    // A domain bound to a server this one does not hold is refused.
    domain.Name = "other";
    domain.LdapServer = std::vector<std::string>{"http://127.0.0.1:1/6.7/elements/active_directory_server/99"};
    auto dangling = v.CreateLdapExternalUser(domain);
    ASSERT_TRUE(dangling.response);
    EXPECT_EQ(dangling.response->status, 400);

    // The bind password never comes back, nor into the state.
    EXPECT_EQ(server.State().dump().find("secret-bind"), std::string::npos);
}

TEST_F(SimulatedVrxTest, RequestsWithoutTheSessionCookieAreRefused) {
    vrx::Vrx v = session();
    ASSERT_TRUE(v.Login());
    vrx::Vrx stale = v;
    stale.cookie = "JSESSIONID=forged";
    auto refused = stale.CreateActiveDirectoryLdap(entry("x"));
    ASSERT_TRUE(refused.response);
    EXPECT_EQ(refused.response->status, 401);
    EXPECT_EQ(server.State()["active_directory_server"].size(), 0u);
}

TEST_F(SimulatedVrxTest, AdministratorAccountsFollowTheirEtags) {
    vrx::Vrx v = session();
    ASSERT_TRUE(v.Login());
    vrx::UserCreation user;
    user.Name = "operator1";
    user.Enabled = true;
    auto created = v.CreateAdmin(user);
    ASSERT_FALSE(created.Failure);
    EXPECT_EQ(created.Status, 201);
    auto list = v.GetAllAdmins();
    ASSERT_TRUE(list);
    auto decoded = nlohmann::json::parse(*list);
    ASSERT_EQ(decoded["result"].size(), 1u);
    const std::string url = decoded["result"][0]["href"];

    vrx::UserData update;
    update.Key = server.State()["admin_user"][0]["key"].get<std::int64_t>();
    update.Name = "operator1";
    update.Enabled = true;
    update.Superuser = true;
    auto updated = v.UpdateUser(update);
    ASSERT_TRUE(updated.response);
    EXPECT_EQ(updated.response->status, 200);
    EXPECT_EQ(server.State()["admin_user"][0]["superuser"], true);

    auto toggled = v.DisableEnableUser("operator1", url);
    ASSERT_TRUE(toggled.response);
    EXPECT_EQ(toggled.response->status, 200) << toggled.response->body;
    EXPECT_EQ(server.State()["admin_user"][0]["enabled"], false);
}

}  // namespace
}  // namespace vrx_server_test
}  // namespace quenda
