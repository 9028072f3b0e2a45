#include "deploy_vrx/deploy_vrx_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "base/unique_fd.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/log_format.hpp"
#include "core/main_logger.hpp"
#include "support/fakes/fake_vrx_server.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/checks/log_lines.hpp"
#include "support/fakes/raw_http_capture.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"
#include "vrx/client.hpp"
#include "vrx/vrx.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quenda {
namespace {

using quenda::testing::ArgsStartWith;
using quenda::testing::Exited;
using quenda::testing::RecordedRequest;
using quenda::vrx::testing::Answer;
using quenda::vrx::testing::Reply;
using quenda::vrx::testing::FakeVrxServer;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;
using Logger = EarlyEnd::Logger;


const std::string Admin = testing::SampleValue("AZURE_ADMIN_LOGIN_NAME");
// Characters that the JSON writer escapes, so the body is checked byte for byte.
const std::string Password = "Pa55<w0rd>&\"";
const std::string PasswordJson = R"(Pa55\u003cw0rd\u003e\u0026\")";
const std::string Key = testing::SampleValue("VRX.KEY");
const std::string Domain = testing::SampleValue("DOMAIN_NAME");
const std::string ResourceGroup = testing::SampleValue("RESOURCE_GROUP");
const std::string DomainId = "/subscriptions/s-1/resourceGroups/rg-vrx/providers/Microsoft.AAD/domainServices/aadds";
const std::string Cookie = "sid=abc";

const Args SignIn = testing::SignInRow(Admin, Password);
const Args IdLookup = testing::DomainServicesIdLookupRow(ResourceGroup, Domain);
const Args AddressLookup = testing::ClassicSecureLdapAddressLookupRow(DomainId);
const Args NameLookup = testing::UserDisplayNameLookupRow(Admin);
const Args SignOut = testing::SignOutRow();

std::string infoLine(const std::string& message) { return "level=info msg=" + QuoteLogValue(message); }
const std::string AdCreated = infoLine("An external active directory server with name '" + Domain + "' is been created");
const std::string UserCreated =
    infoLine("An external Users Authentication directory server with name '" + Domain + "' is been created");
const std::string AdReused = infoLine("An external active directory server with name '" + Domain +
                                      "' exists already and points at 20.1.2.3: it is used as it is");
const std::string UserReused =
    infoLine("An external Users Authentication directory server with name '" + Domain +
             "' exists already and authenticates against the active directory server '" + Domain +
             "': it is used as it is");

std::string adBody(const std::string& address, const std::string& displayName) {
    return R"({"address":")" + address + R"(","base_dn":"DC=aadds,DC=example,DC=org","bind_password":")" + PasswordJson +
           R"(","bind_user_id":"CN=)" + displayName +
           R"(,OU=AADDC Users,DC=aadds,DC=example,DC=org","name":"aadds.example.org","protocol":"ldaps","port":636,)"
           R"("timeout":10,"retries":2,"auth_port":1812,"client_cert_based_user_search":"",)"
           R"("group_object_class":["qxgroup","organizationalUnit","organization","groupOfNames","group","country"],)"
           R"("page_size":1000,"user_object_class":["qxuser","person","organizationalPerson","inetOrgPerson"]})";
}

// Method and path of each request, for comparing whole runs.
std::vector<std::string> routes(const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.method + " " + r.path);
    return out;
}

const std::string Login = "POST /6.7/login";
const std::string EntryPoints = "GET /6.7/api";
const std::string FindLdap = "GET /rest/authentication_service";
const std::string CreateAd = "POST /rest/active_directory_server";
const std::string FindAd = "GET /rest/active_directory_server";
const std::string ReadAd = "GET /rest/active_directory_server/7";
const std::string FindUser = "GET /rest/external_ldap_user_domain";
const std::string ReadUser = "GET /rest/external_ldap_user_domain/9";
const std::string CreateUser = "POST /rest/external_ldap_user_domain";
const std::string SignOutVrx = "PUT /rest/logout";
// A first run's exchanges: each entry looked up, found missing and created.
const std::vector<std::string> FirstRun = {Login, EntryPoints, FindAd, CreateAd, FindLdap,
                                           FindAd, FindUser, CreateUser, SignOutVrx};

// One run's world: the configuration, the scripted az, the fake management server and the two
// loggers' files. arrange runs before the default az answers are added, so its rules win.
class Scene {
public:
    explicit Scene(const std::function<void(Scene&)>& arrange = {}) {
        resetStates();
        ConfigStore& store = ConfigStoreInstance();
        store.SetDefault("VRX.SCHEME", "http");
        store.SetDefault("VRX.CA_FILE", "");
        testing::SetConfigValues(store, testing::SampleConfig({{"AZURE_ADMIN_LOGIN_PASSWORD", Password},
                                                               {"VRX.PORT", std::to_string(server.Server().Port())},
                                                               {"VRX.API_VERSION", "6.7"}}));

        mainLog_ = openLog("main.log");
        plainLog_ = openLog("plain.log");
        MainLoggerInstance().SetOutput(mainLog_.get());
        PlainLoggerInstance().SetOutput(plainLog_.get());

        ScriptServer(server);
        if (arrange) arrange(*this);
        runner.AnswerWhen(Args{"login"}, Exited(0, "[]\n"));
        runner.AnswerWhen(Args{"resource", "list"}, Exited(0, DomainId + "\n"));
        runner.AnswerWhen(Args{"resource", "show"}, Exited(0, "20.1.2.3\n"));
        runner.AnswerWhen(Args{"ad", "user", "show"}, Exited(0, "Ada Admin\n"));
        runner.AnswerWhen(Args{"logout"}, Exited(0));
    }
    ~Scene() {
        MainLoggerInstance().resetForTest();
        PlainLoggerInstance().resetForTest();
        resetStates();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A server that knows the service, holds neither entry until it is created, and creates
    // and signs out as asked.
    static void ScriptServer(FakeVrxServer& fake) {
        fake.ScriptDirectorySetup();
        fake.ScriptSignIn("sid=abc; Path=/; HttpOnly");
        fake.Script("GET", "/rest/authentication_service",
                    Reply(200, R"({"result":[{"name":"Local"},{"name":"LDAP Authentication","href":"/auth/2"}]})"));
    }

    [[nodiscard]] std::string ReadLog(const std::string& name) const {
        std::ifstream in(dir.Path() / name);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    [[nodiscard]] std::vector<std::string> MainLines() const { return testing::LinesWithoutTimes(ReadLog("main.log")); }

    // No secret in any line or in the fatal text.
    void ExpectNoSecrets(const std::expected<void, EarlyEnd>& result) const {
        for (const std::string& text :
             {ReadLog("main.log"), ReadLog("plain.log"), result ? std::string() : result.error().message}) {
            for (const std::string& secret : {Password, Key, Cookie}) EXPECT_THAT(text, ::testing::Not(HasSubstr(secret)));
        }
    }

    testing::TempDir dir;
    testing::ScriptedRunner runner;
    FakeVrxServer server;

private:
    static void resetStates() {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        vrx::resetVrxInstanceForTest();
        vrx::resetClientForTest();
        resetInterruptForTest();
    }
    UniqueFd openLog(const std::string& name) {
        return UniqueFd(::open((dir.Path() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    }

    UniqueFd mainLog_;
    UniqueFd plainLog_;
};

TEST(DeployVrxWorkflow, SuccessSendsEveryRequestInOrderByteForByte) {
    Scene scene;
    auto result = RunDeployVrx();
    ASSERT_TRUE(result) << result.error().message;
    scene.ExpectNoSecrets(result);

    EXPECT_EQ(scene.runner.Args(), (std::vector<Args>{SignIn, IdLookup, AddressLookup, NameLookup, SignOut}));
    EXPECT_EQ(scene.MainLines(), (std::vector<std::string>{AdCreated, UserCreated}));
    EXPECT_EQ(scene.ReadLog("plain.log"), "");

    auto requests = scene.server.Requests();
    ASSERT_EQ(routes(requests), FirstRun);
    EXPECT_EQ(requests[0].body, R"({"authenticationkey":"access-key-123","domain":"Shared Domain"})");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].Has("Cookie"));
    EXPECT_FALSE(requests[1].Has("Cookie"));
    for (size_t i = 2; i < requests.size(); ++i) {
        SCOPED_TRACE(routes(requests)[i]);
        EXPECT_EQ(requests[i].Header("Cookie"), Cookie);
    }
    EXPECT_EQ(requests[3].body, adBody("20.1.2.3", "Ada Admin"));
    EXPECT_EQ(requests[3].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[7].body, R"({"auth_method":"/auth/2","isdefault":true,"ldap_server":[")" +
                                    scene.server.DirectoryHref() +
                                    R"("],"name":"aadds.example.org","read_only":false,"system":false})");
    EXPECT_EQ(requests[7].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[8].body, "");

    EXPECT_FALSE(vrx::VrxInstance().SetCookie) << "signed out";
}

TEST(DeployVrxWorkflow, AzureOutputIsTrimmed) {
    Scene scene([](Scene& s) {
        s.runner.AnswerWhen(Args{"resource", "list"}, Exited(0, " \t" + DomainId + "\r\n"));
        s.runner.AnswerWhen(Args{"resource", "show"}, Exited(0, " 20.50.0.4\r\n"));
        s.runner.AnswerWhen(Args{"ad", "user", "show"}, Exited(0, "  Ada Admin \r\n"));
    });
    auto result = RunDeployVrx();
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_GE(scene.runner.Args().size(), 3u);
    EXPECT_EQ(scene.runner.Args()[2], AddressLookup) << "the id goes to the address lookup trimmed";
    auto requests = scene.server.Requests();
    ASSERT_EQ(routes(requests), FirstRun);
    EXPECT_EQ(requests[3].body, adBody("20.50.0.4", "Ada Admin"));
}

// az prints nothing for a member the domain lacks: an entry without an address would be made
// and the run would report success.
TEST(DeployVrxWorkflow, AnEmptyAddressEndsTheRunBeforeAnyEntryAndSignsOut) {
    Scene scene([](Scene& s) { s.runner.AnswerWhen(Args{"resource", "show"}, Exited(0, " \n")); });
    auto result = RunDeployVrx();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "the managed domain " + Domain +
                  " has no secure-LDAP address yet: secure LDAP with external access is not enabled on it, or the "
                  "domain is not ready (that takes 30 minutes or more after deploy-azure); nothing was created on "
                  "the management server");
    std::vector<std::string> got;
    for (const auto& request : scene.server.Requests()) got.push_back(request.method + " " + request.path);
    EXPECT_EQ(got, (std::vector<std::string>{Login, EntryPoints, SignOutVrx}));
}

TEST(DeployVrxWorkflow, EachFailureEndsTheRunAsItShould) {
    const std::string refusedLogout = "Failed in executing the azure logout command: exit status 1";
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        bool wantSuccess = false;
        Logger wantLogger = Logger::Main;
        std::string wantMessage = {};
        std::vector<std::string> wantRequests = {};
        std::vector<Args> wantAz = {};
        std::vector<std::string> wantLines = {};
        std::string wantHint = {};  // the one plain line, before the fatal line; empty: none
    };
    auto failRow = [](Args prefix, std::string err) {
        return [prefix, err](Scene& s) { s.runner.AnswerWhen(prefix, Exited(1, "", err)); };
    };
    auto answer = [](std::string method, std::string path, Answer a) {
        return [method, path, a](Scene& s) { s.server.Script(method, path, a); };
    };
    const Case cases[] = {
        {.name = "azure sign-in fails",
         .arrange = failRow({"login"}, "ERROR: sign-in refused\n"),
         .wantMessage = "ERROR: sign-in refused\n",
         .wantAz = {SignIn}},
        {.name = "management-server sign-in answered 401",
         .arrange = answer("POST", "/6.7/login", Reply(401, "no")),
         .wantLogger = Logger::Plain,
         .wantMessage = "unexpected http status 401 received",
         .wantRequests = {Login},
         .wantAz = {SignIn},
         .wantHint = "hint: VRX.KEY was refused: the management server at \"127.0.0.1:{port}\" answered the sign-in "
                     "with 401; set VRX.KEY to an access key that server takes"},
        {.name = "empty VRX.IP_ADDRESS",
         .arrange = [](Scene&) { ConfigStoreInstance().Set("VRX.IP_ADDRESS", ""); },
         .wantLogger = Logger::Plain,
         .wantMessage = "the Field HostName cannot be empty",
         .wantAz = {SignIn}},
        {.name = "empty DOMAIN_NAME",
         .arrange = [](Scene&) { ConfigStoreInstance().Set("DOMAIN_NAME", ""); },
         .wantMessage = "DOMAIN_NAME field is empty in the file. Please add your azure domain name to the config file",
         .wantRequests = {Login, EntryPoints},
         .wantAz = {SignIn}},
        {.name = "domain-services id lookup fails",
         .arrange = failRow({"resource", "list"}, "ERROR: no such group\n"),
         .wantMessage = "Failed in getting the domainServices id: ERROR: no such group\n",
         .wantRequests = {Login, EntryPoints},
         .wantAz = {SignIn, IdLookup}},
        // Before deploy-azure has run: az's own words, and a hint that says what to run.
        {.name = "no resource group yet",
         .arrange = failRow({"resource", "list"},
                            "ERROR: (ResourceGroupNotFound) Resource group '" + ResourceGroup + "' could not be found.\n"),
         .wantMessage = "Failed in getting the domainServices id: ERROR: (ResourceGroupNotFound) Resource group '" +
                        ResourceGroup + "' could not be found.\n",
         .wantRequests = {Login, EntryPoints},
         .wantAz = {SignIn, IdLookup},
         .wantHint = "hint: there is no resource group " + ResourceGroup +
                     ": run deploy-azure first; quenda status shows the domain"},
        {.name = "no managed domain yet",
         .arrange =
             [](Scene& s) {
                 s.runner.AnswerWhen(Args{"resource", "list"}, Exited(0, ""));
                 s.runner.AnswerWhen(Args{"resource", "show"},
                                     Exited(3, "", "ERROR: (ResourceNotFound) The Resource '' was not found.\n"));
             },
         .wantMessage = "Failed in getting the LDAP ip address: ERROR: (ResourceNotFound) The Resource '' was not found.\n",
         .wantRequests = {Login, EntryPoints},
         .wantAz = {SignIn, IdLookup, testing::ClassicSecureLdapAddressLookupRow("")},
         .wantHint = "hint: there is no managed domain " + Domain + " in resource group " + ResourceGroup +
                     ": run deploy-azure first; quenda status shows the domain"},
        // Two ids run together would reach --ids as one.
        {.name = "two managed domains of the name",
         .arrange = [](Scene& s) { s.runner.AnswerWhen(Args{"resource", "list"}, Exited(0, "/ds/a\n/ds/b\n")); },
         .wantMessage = "Failed in getting the domainServices id: 2 managed domains are named " + Domain +
                        " in resource group " + ResourceGroup + ": /ds/a, /ds/b",
         .wantRequests = {Login, EntryPoints},
         .wantAz = {SignIn, IdLookup}},
        {.name = "secure-LDAP address lookup fails",
         .arrange = failRow({"resource", "show"}, "ERROR: not found\n"),
         .wantMessage = "Failed in getting the LDAP ip address: ERROR: not found\n",
         .wantRequests = {Login, EntryPoints},
         .wantAz = {SignIn, IdLookup, AddressLookup}},
        {.name = "display-name lookup fails",
         .arrange = failRow({"ad", "user", "show"}, "ERROR: no user\n"),
         .wantMessage = "ERROR: no user\n",
         .wantRequests = {Login, EntryPoints, FindAd},
         .wantAz = {SignIn, IdLookup, AddressLookup, NameLookup}},
        {.name = "entry answered 400",
         .arrange = answer("POST", "/rest/active_directory_server", Reply(400, "{\"error\":\"dup\"}")),
         .wantMessage = "{\"error\":\"dup\"}",
         .wantRequests = {Login, EntryPoints, FindAd, CreateAd},
         .wantAz = {SignIn, IdLookup, AddressLookup, NameLookup}},
        // 200 is not the 201 of a creation: the body is all the user learns.
        {.name = "entry answered 200",
         .arrange = answer("POST", "/rest/active_directory_server", Reply(200, "already there")),
         .wantMessage = "already there",
         .wantRequests = {Login, EntryPoints, FindAd, CreateAd},
         .wantAz = {SignIn, IdLookup, AddressLookup, NameLookup}},
        {.name = "no LDAP Authentication service",
         .arrange = answer("GET", "/rest/authentication_service", Reply(200, R"({"result":[]})")),
         .wantMessage = "no LDAP service found",
         .wantRequests = {Login, EntryPoints, FindAd, CreateAd, FindLdap},
         .wantAz = {SignIn, IdLookup, AddressLookup, NameLookup},
         .wantLines = {AdCreated}},
        // The server took the entry and does not list it.
        {.name = "no entry named like the domain",
         .arrange = answer("GET", "/rest/active_directory_server", Reply(200, R"({"result":null})")),
         .wantMessage = "no LDAP Domain found",
         .wantRequests = {Login, EntryPoints, FindAd, CreateAd, FindLdap, FindAd},
         .wantAz = {SignIn, IdLookup, AddressLookup, NameLookup},
         .wantLines = {AdCreated}},
        {.name = "user domain answered 409",
         .arrange = answer("POST", "/rest/external_ldap_user_domain", Reply(409, "conflict")),
         .wantMessage = "conflict",
         .wantRequests = {Login, EntryPoints, FindAd, CreateAd, FindLdap, FindAd, FindUser, CreateUser},
         .wantAz = {SignIn, IdLookup, AddressLookup, NameLookup},
         .wantLines = {AdCreated}},
        {.name = "azure sign-out fails and the run goes on",
         .arrange = failRow({"logout"}, ""),
         .wantSuccess = true,
         .wantRequests = FirstRun,
         .wantAz = {SignIn, IdLookup, AddressLookup, NameLookup, SignOut},
         .wantLines = {AdCreated, UserCreated, testing::ErrorLine(refusedLogout)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.arrange);
        auto result = RunDeployVrx();
        scene.ExpectNoSecrets(result);
        EXPECT_EQ(result.has_value(), c.wantSuccess);
        if (!result) {
            EXPECT_EQ(result.error().logger, c.wantLogger);
            EXPECT_EQ(result.error().message, c.wantMessage);
        }
        EXPECT_EQ(routes(scene.server.Requests()), c.wantRequests);
        EXPECT_EQ(scene.runner.Args(), c.wantAz);
        EXPECT_EQ(scene.MainLines(), c.wantLines);
        // Fatal lines are the handler's to write: the plain logger has only the hint, if any.
        std::vector<std::string> wantPlain;
        if (!c.wantHint.empty()) {
            std::string hint = c.wantHint;
            if (auto at = hint.find("{port}"); at != std::string::npos) {
                hint.replace(at, 6, std::to_string(scene.server.Server().Port()));
            }
            wantPlain.push_back(hint);
        }
        std::vector<std::string> plain;
        std::istringstream lines(scene.ReadLog("plain.log"));
        for (std::string line; std::getline(lines, line);) plain.push_back(line.size() > 20 ? line.substr(20) : line);
        EXPECT_EQ(plain, wantPlain);
    }
}

// A re-run finds what the first made. What deploy-vrx would have made is used as it is, with
// nothing sent; an entry of the name that is something else ends the run before anything more
// is sent, since no request of the client changes an entry.
TEST(DeployVrxWorkflow, EntriesOfTheNameAreUsedWhenTheyAreTheRunsOwnAndRefusedOtherwise) {
    const std::string notChanged = "; quenda does not change entries on the management server: ";
    const std::string userNamed =
        "An external Users Authentication directory server with name '" + Domain + "' exists already but ";
    const std::string mendUser = notChanged + "mend it there, or remove it, and run deploy-vrx again";
    auto directoryAt = [](std::string address) {
        return [address](Scene& s) {
            s.server.Script("GET", "/rest/active_directory_server/7",
                            Reply(200, R"({"name":"aadds.example.org","address":")" + address + "\"}"));
        };
    };
    auto userDomain = [](std::string members) {
        return [members](Scene& s) {
            s.server.Script("GET", "/rest/external_ldap_user_domain/9",
                            Reply(200, R"({"name":"aadds.example.org",)" + members + "}"));
        };
    };
    const std::vector<std::string> reRun = {Login, EntryPoints, FindAd, ReadAd, FindLdap,
                                            FindAd, FindUser, ReadUser, SignOutVrx};
    struct Case {
        const char* name;
        std::function<void(Scene&)> arrange;
        bool entriesExist = true;
        std::string wantMessage = {};  // empty: the run succeeds; "{ad}" is the entry's href
        std::vector<std::string> wantRequests = {};
        std::vector<Args> wantAz = {};
        std::vector<std::string> wantLines = {};
    };
    const Case cases[] = {
        {.name = "both as the first run made them",
         .arrange = [](Scene&) {},
         .wantRequests = reRun,
         .wantAz = {SignIn, IdLookup, AddressLookup, SignOut},
         .wantLines = {AdReused, UserReused}},
        {.name = "a user domain with another server beside the entry",
         .arrange = [&](Scene& s) {
             userDomain(R"("auth_method":"/auth/2","ldap_server":["http://elsewhere/ad/3",")" +
                        s.server.DirectoryHref() + "\"]")(s);
         },
         .wantRequests = reRun,
         .wantAz = {SignIn, IdLookup, AddressLookup, SignOut},
         .wantLines = {AdReused, UserReused}},
        {.name = "the entry points elsewhere",
         .arrange = directoryAt("10.0.0.9"),
         .wantMessage = "An external active directory server with name '" + Domain +
                        "' exists already and points at 10.0.0.9, not at the managed domain's secure-LDAP address "
                        "20.1.2.3" + notChanged + "set its address to 20.1.2.3 there, or remove it, and run deploy-vrx again",
         .wantRequests = {Login, EntryPoints, FindAd, ReadAd},
         .wantAz = {SignIn, IdLookup, AddressLookup}},
        {.name = "the entry has no address",
         .arrange = directoryAt(""),
         .wantMessage = "An external active directory server with name '" + Domain +
                        "' exists already and points at no address, not at the managed domain's secure-LDAP "
                        "address 20.1.2.3" + notChanged + "set its address to 20.1.2.3 there, or remove it, and run "
                        "deploy-vrx again",
         .wantRequests = {Login, EntryPoints, FindAd, ReadAd},
         .wantAz = {SignIn, IdLookup, AddressLookup}},
        {.name = "the entry cannot be read",
         .arrange = [](Scene& s) { s.server.Script("GET", "/rest/active_directory_server/7", Reply(404, "{}")); },
         .wantMessage = "An external active directory server with name '" + Domain +
                        "' exists already, but its address cannot be read: reading \"{ad}\" answered 404",
         .wantRequests = {Login, EntryPoints, FindAd, ReadAd},
         .wantAz = {SignIn, IdLookup, AddressLookup}},
        {.name = "the user domain is bound to another server",
         .arrange = userDomain(R"("auth_method":"/auth/2","ldap_server":["http://elsewhere/ad/3"])"),
         .wantMessage = userNamed + "is bound to http://elsewhere/ad/3 rather than the active directory server {ad}" +
                        mendUser,
         .wantRequests = {Login, EntryPoints, FindAd, ReadAd, FindLdap, FindAd, FindUser, ReadUser},
         .wantAz = {SignIn, IdLookup, AddressLookup},
         .wantLines = {AdReused}},
        {.name = "the user domain authenticates otherwise and lists no server",
         .arrange = userDomain(R"("auth_method":"/auth/5","ldap_server":null)"),
         .wantMessage = userNamed +
                        "authenticates with /auth/5 rather than the LDAP Authentication service /auth/2 and is bound "
                        "to no server rather than the active directory server {ad}" + mendUser,
         .wantRequests = {Login, EntryPoints, FindAd, ReadAd, FindLdap, FindAd, FindUser, ReadUser},
         .wantAz = {SignIn, IdLookup, AddressLookup},
         .wantLines = {AdReused}},
        // Made by hand before any run: the entry is made, the domain is not taken over.
        {.name = "a user domain of the name before any entry",
         .arrange =
             [&](Scene& s) {
                 s.server.Script("GET", "/rest/external_ldap_user_domain",
                                 Reply(200, R"({"result":[{"name":"aadds.example.org","href":")" +
                                                s.server.UserDomainHref() + "\"}]}"));
                 userDomain(R"("auth_method":"/auth/2","ldap_server":["http://elsewhere/ad/3"])")(s);
             },
         .entriesExist = false,
         .wantMessage = userNamed + "is bound to http://elsewhere/ad/3 rather than the active directory server {ad}" +
                        mendUser,
         .wantRequests = {Login, EntryPoints, FindAd, CreateAd, FindLdap, FindAd, FindUser, ReadUser},
         .wantAz = {SignIn, IdLookup, AddressLookup, NameLookup},
         .wantLines = {AdCreated}},
        // Not the "none of that name" of a list read, so nothing is created on a guess.
        {.name = "the user domain list cannot be read",
         .arrange = [](Scene& s) { s.server.Script("GET", "/rest/external_ldap_user_domain", Reply(200, "<html>")); },
         .wantMessage = "the answer is not well-formed JSON (at byte 1)",
         .wantRequests = {Login, EntryPoints, FindAd, ReadAd, FindLdap, FindAd, FindUser},
         .wantAz = {SignIn, IdLookup, AddressLookup},
         .wantLines = {AdReused}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene([&c](Scene& s) {
            if (c.entriesExist) s.server.ScriptEntriesExist();
            c.arrange(s);
        });
        auto result = RunDeployVrx();
        scene.ExpectNoSecrets(result);
        if (c.wantMessage.empty()) {
            EXPECT_TRUE(result) << result.error().message;
        } else if (result) {
            ADD_FAILURE() << "the run succeeded";
        } else {
            std::string want = c.wantMessage;
            if (auto at = want.find("{ad}"); at != std::string::npos) want.replace(at, 4, scene.server.DirectoryHref());
            EXPECT_EQ(result.error().logger, Logger::Main);
            EXPECT_EQ(result.error().message, want);
        }
        EXPECT_EQ(routes(scene.server.Requests()), c.wantRequests);
        EXPECT_EQ(scene.runner.Args(), c.wantAz);
        EXPECT_EQ(scene.MainLines(), c.wantLines);
    }
}

TEST(DeployVrxWorkflow, ManagementServerSignOutFailureIsFatalAfterBothLines) {
    Scene scene([](Scene& s) {
        // An entry-point document without the sign-out relation leaves its URL empty.
        std::string doc = R"({"entry_point":[)";
        for (const char* rel : {"authentication_service", "active_directory_server", "external_ldap_user_domain"}) {
            doc += std::string(doc.back() == '[' ? "" : ",") + R"({"rel":")" + rel + R"(","href":")" +
                   s.server.Url(std::string("/rest/") + rel) + "\"}";
        }
        s.server.Script("GET", "/6.7/api", Reply(200, doc + "]}"));
    });
    auto result = RunDeployVrx();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().logger, Logger::Plain);
    EXPECT_EQ(result.error().message, "the request address has no scheme");
    EXPECT_EQ(scene.MainLines(), (std::vector<std::string>{AdCreated, UserCreated}));
    EXPECT_EQ(scene.runner.Args().back(), SignOut) << "Azure was signed out first";
}

TEST(DeployVrxBaseDn, GetBaseOn) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"three labels", "aadds.example.org", "DC=aadds,DC=example,DC=org"},
        {"one label", "corp", "DC=corp"},
        {"two dots in a row keep an empty part", "a..b", "DC=a,DC=,DC=b"},
        {"trailing dot", "example.org.", "DC=example,DC=org,DC="},
        {"leading dot", ".org", "DC=,DC=org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getBaseOn(c.input), c.want);
    }
}

TEST(DeployVrxWorkflow, SchemeAndCaFileAreCheckedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::string scheme;
        std::string caFileContent;  // empty: no file configured
        std::string want;
    };
    const Case cases[] = {
        {"unknown scheme", "ftp", "", "the VRX.SCHEME setting must be http or https, not \"ftp\""},
        {"upper-case scheme", "HTTPS", "", "the VRX.SCHEME setting must be http or https, not \"HTTPS\""},
        {"CA file without a certificate", "https", "not a certificate\n", "holds no PEM certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        ConfigStoreInstance().Set("VRX.SCHEME", c.scheme);
        if (!c.caFileContent.empty()) {
            ConfigStoreInstance().Set("VRX.CA_FILE", scene.dir.Write("ca.pem", c.caFileContent).string());
        }
        auto result = RunDeployVrx();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().logger, Logger::Plain);
        EXPECT_THAT(result.error().message, HasSubstr(c.want));
        EXPECT_TRUE(scene.runner.Args().empty());
        EXPECT_TRUE(scene.server.Requests().empty());
    }
}

TEST(DeployVrxWorkflow, HttpsTrustsTheConfiguredCaFileAndRefusesWithoutIt) {
    // Made by the real openssl, before the scene's scripted runner takes over child processes.
    testing::TempDir certificateDir;
    testing::TestCertificate certificate = testing::MakeLoopbackCertificate(certificateDir.Path());
    Scene scene;
    FakeVrxServer tlsServer(certificate.certificateFile, certificate.keyFile);
    Scene::ScriptServer(tlsServer);
    ConfigStore& store = ConfigStoreInstance();
    store.Set("VRX.SCHEME", "https");
    store.Set("VRX.PORT", std::to_string(tlsServer.Server().Port()));
    {
        SCOPED_TRACE("without the CA file");
        auto result = RunDeployVrx();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().logger, Logger::Plain);
        EXPECT_EQ(result.error().message, "request timeout: an empty response is received ");
        EXPECT_TRUE(tlsServer.Requests().empty()) << "the peer was refused before any request";
    }
    {
        SCOPED_TRACE("with the CA file");
        store.Set("VRX.CA_FILE", certificate.certificateFile);
        auto result = RunDeployVrx();
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(routes(tlsServer.Requests()), FirstRun);
    }
}

// A server behind a TLS-terminating proxy may list its resources under http://: the cookie and
// the bind password would cross there in clear text.
TEST(DeployVrxWorkflow, HttpsRefusesEntryPointsOnPlainHttp) {
    testing::TempDir certificateDir;
    testing::TestCertificate certificate = testing::MakeLoopbackCertificate(certificateDir.Path());
    Scene scene;  // its plain-http server stands where the entry points lead
    FakeVrxServer tlsServer(certificate.certificateFile, certificate.keyFile);
    Scene::ScriptServer(tlsServer);
    std::string doc = R"({"entry_point":[)";
    for (const char* rel :
         {"logout", "authentication_service", "active_directory_server", "external_ldap_user_domain"}) {
        doc += std::string(doc.back() == '[' ? "" : ",") + R"({"rel":")" + rel + R"(","href":")" +
               scene.server.Url(std::string("/rest/") + rel) + "\"}";
    }
    tlsServer.Script("GET", "/6.7/api", Reply(200, doc + "]}"));
    ConfigStore& store = ConfigStoreInstance();
    store.Set("VRX.SCHEME", "https");
    store.Set("VRX.CA_FILE", certificate.certificateFile);
    store.Set("VRX.PORT", std::to_string(tlsServer.Server().Port()));

    auto result = RunDeployVrx();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().logger, Logger::Plain);
    EXPECT_EQ(result.error().message,
              "the management server lists its entry point \"active_directory_server\" as \"" +
                  scene.server.Url("/rest/active_directory_server") +
                  "\": under VRX.SCHEME=https nothing is sent over plain http");
    EXPECT_TRUE(scene.server.Requests().empty()) << "nothing crossed in clear text";
    EXPECT_EQ(routes(tlsServer.Requests()), (std::vector<std::string>{Login, EntryPoints}));
    EXPECT_EQ(scene.runner.Args(), (std::vector<Args>{SignIn}));
}

// The sign-in's fatal line is the same whatever kept the answer away; a hint before it says what.
TEST(DeployVrxWorkflow, AFailedSignInSaysWhyOnStandardError) {
    testing::TempDir certificateDir;
    testing::TestCertificate certificate = testing::MakeLoopbackCertificate(certificateDir.Path());
    FakeVrxServer tlsServer(certificate.certificateFile, certificate.keyFile);
    testing::RawHttpCapture notHttp("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n");
    int closedPort = 0;
    {
        testing::LocalHttpServer gone;
        gone.Start();
        closedPort = gone.Port();
    }
    struct Case {
        const char* name;
        std::string scheme;
        int port;  // 0: the scene's own plain-http server
        std::string wantHint;
    };
    const Case cases[] = {
        {"certificate not trusted", "https", tlsServer.Server().Port(),
         "hint: the management server's certificate is not trusted; set VRX.CA_FILE to the certificate "
         "authority's PEM file"},
        // The refusal and the address, where libcurl's words say only "Couldn't connect to server".
        {"connection refused", "http", closedPort,
         "hint: the connection to \"127.0.0.1:" + std::to_string(closedPort) +
             "\" was refused: nothing listens there; check VRX.IP_ADDRESS and VRX.PORT, and that the management "
             "server runs"},
        {"an answer that is not HTTP", "http", notHttp.Port(),
         "hint: what answers at VRX.IP_ADDRESS and VRX.PORT does not speak HTTP; check VRX.PORT, and VRX.SCHEME if "
         "the server speaks https"},
        {"https to a plain-http server", "https", 0,
         "hint: no TLS session could be set up with the management server; if it serves plain http, set "
         "VRX.SCHEME=http"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const int port = c.port != 0 ? c.port : scene.server.Server().Port();
        ConfigStoreInstance().Set("VRX.SCHEME", c.scheme);
        ConfigStoreInstance().Set("VRX.PORT", std::to_string(port));
        auto result = RunDeployVrx();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().logger, Logger::Plain);
        EXPECT_EQ(result.error().message, "request timeout: an empty response is received ");
        // One line: date and time, the hint, then the failed exchange in brackets.
        const std::string plain = scene.ReadLog("plain.log");
        EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 1) << plain;
        EXPECT_THAT(plain, HasSubstr(" " + c.wantHint + " (POST \"" + c.scheme + "://127.0.0.1:" +
                                     std::to_string(port) + "/6.7/login\": "));
        scene.ExpectNoSecrets(result);
    }
}

TEST(DeployVrxWorkflow, InterruptEndsAHungSignIn) {
    Scene scene;
    std::promise<void> arrived;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    testing::LocalHttpServer silent;
    silent.On("POST", ".*", [&arrived, released](const httplib::Request&, httplib::Response& res) {
        arrived.set_value();
        released.wait();
        res.status = 500;
    });
    silent.Start();
    ConfigStoreInstance().Set("VRX.PORT", std::to_string(silent.Port()));

    std::future<void> requestArrived = arrived.get_future();
    std::thread interrupter([&requestArrived] {
        requestArrived.wait();
        RaiseInterruptForTest(SIGINT);
    });
    auto result = RunDeployVrx();
    interrupter.join();
    release.set_value();
    silent.Stop();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().logger, Logger::Main);
    EXPECT_EQ(result.error().message, "interrupted");
    EXPECT_EQ(scene.runner.Args(), (std::vector<Args>{SignIn})) << "nothing runs after the interrupt";
}

}  // namespace
}  // namespace quenda
