// Black-box runs of `quenda deploy-vrx` with the scripted fake az first on PATH and a fake
// management server on 127.0.0.1.

#include "core/log_format.hpp"
#include "e2e/sandbox_tenant.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/fakes/fake_az.hpp"
#include "support/fakes/fake_vrx_server.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/checks/log_lines.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/terminal/pty.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <regex>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace deploy_vrx_e2e {
namespace {

using testing::FakeAzScenario;
using testing::FakeAzStep;
using vrx::testing::Reply;
using vrx::testing::FakeVrxServer;
using Args = std::vector<std::string>;


const std::string Admin = testing::SampleValue("AZURE_ADMIN_LOGIN_NAME");
const std::string TypedPassword = "from-the-flag pw";
const std::string Key = testing::SampleValue("VRX.KEY");
const std::string Domain = testing::SampleValue("DOMAIN_NAME");
const std::string DomainId = "/subscriptions/s-1/resourceGroups/rg-vrx/providers/Microsoft.AAD/domainServices/aadds";

std::vector<FakeAzStep> successfulRows(const std::string& password) {
    return {
        {testing::SignInRow(Admin, password), "[]\n", "", 0},
        {testing::DomainServicesIdLookupRow(testing::SampleValue("RESOURCE_GROUP"), Domain), DomainId + "\n", "", 0},
        {testing::ClassicSecureLdapAddressLookupRow(DomainId), "20.1.2.3\n", "", 0},
        {testing::UserDisplayNameLookupRow(Admin), "Ada Admin\n", "", 0},
        {testing::SignOutRow(), "", "", 0},
    };
}

class DeployVrxTest : public ::testing::Test {
protected:
    // deployment.json in the temporary home, naming the fake server. No password: the flag or
    // the terminal gives it.
    void writeConfig(const testing::ConfigValues& more = {}) {
        const testing::ConfigValues run = {{"AZURE_ADMIN_LOGIN_PASSWORD", nullptr},
                                           {"VRX.PORT", std::to_string(server.Server().Port())}};
        const testing::ConfigValues config = testing::SampleConfig(testing::WithOverrides(run, more));
        home.Write("deployment.json", testing::ConfigJsonText(config));
    }

    testing::RunResult run(const FakeAzScenario& scenario, const Args& args,
                           const std::map<std::string, std::string>& extraEnv = {},
                           const std::string& program = testing::QuendaBinary()) {
        testing::RunRequest request;
        request.program = program;
        request.args = args;
        request.clearEnvironment = true;
        for (const auto& [name, value] : scenario.Environment()) request.env[name] = value;
        for (const auto& [name, value] : extraEnv) request.env[name] = value;
        request.env["HOME"] = home.Path().string();
        testing::RunResult result = RunBinary(request);
        for (const std::string& secret : {TypedPassword, Key, std::string("sid=abc")}) {
            EXPECT_EQ(result.out.find(secret), std::string::npos) << result.out;
            EXPECT_EQ(result.err.find(secret), std::string::npos) << result.err;
        }
        return result;
    }

    testing::TempDir home;
    FakeVrxServer server;
};

TEST_F(DeployVrxTest, PasswordFlagSignsInAndBecomesTheBindPassword) {
    writeConfig();
    server.ScriptDirectorySetup();
    FakeAzScenario scenario(successfulRows(TypedPassword));
    testing::RunResult result = run(scenario, {"deploy-vrx", "-u", TypedPassword});

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(testing::LinesWithoutTimes(result.out),
              (std::vector<std::string>{
                  "level=info msg=\"An external active directory server with name 'aadds.example.org' is been created\"",
                  "level=info msg=\"An external Users Authentication directory server with name 'aadds.example.org' "
                  "is been created\""}));
    EXPECT_EQ(scenario.Calls().size(), successfulRows(TypedPassword).size());

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 9u);
    EXPECT_EQ(requests[0].body, R"({"authenticationkey":"access-key-123","domain":"Shared Domain"})");
    ASSERT_EQ(requests[3].method, "POST");
    nlohmann::json entry = nlohmann::json::parse(requests[3].body);
    EXPECT_EQ(entry["bind_password"], TypedPassword);
    EXPECT_EQ(entry["bind_user_id"], "CN=Ada Admin,OU=AADDC Users,DC=aadds,DC=example,DC=org");
    EXPECT_EQ(entry["address"], "20.1.2.3");
    EXPECT_EQ(requests[8].method, "PUT");
    EXPECT_EQ(requests[8].path, "/rest/logout");
}

TEST_F(DeployVrxTest, FatalLinesGoToTheirLoggersStreams) {
    // The server contract's fatal line last; the hint before it says which setting was refused.
    const std::regex plainLine(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d hint: VRX\.KEY was refused: the management )"
                               R"(server at "127\.0\.0\.1:\d+" answered the sign-in with 401; set VRX\.KEY to an )"
                               R"(access key that server takes\n)"
                               R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d unexpected http status 401 received\n$)");
    {
        SCOPED_TRACE("management-server sign-in: plain logger on standard error");
        writeConfig();
        server.Script("POST", "/6.7/login", Reply(401, "no"));
        FakeAzScenario scenario({successfulRows(TypedPassword)[0]});
        testing::RunResult result = run(scenario, {"deploy-vrx", "-u", TypedPassword});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(std::regex_match(result.err, plainLine)) << result.err;
        EXPECT_EQ(scenario.Calls().size(), 1u) << "Azure stays signed in";
    }
    {
        SCOPED_TRACE("empty domain name: main logger on standard output");
        writeConfig({{"DOMAIN_NAME", ""}});
        server.ScriptDirectorySetup();
        FakeAzScenario scenario({successfulRows(TypedPassword)[0]});
        testing::RunResult result = run(scenario, {"deploy-vrx", "-u", TypedPassword});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(testing::LinesWithoutTimes(result.out),
                  (std::vector<std::string>{"level=fatal msg=\"DOMAIN_NAME field is empty in the file. Please add your "
                                            "azure domain name to the config file\""}));
    }
}

// Nothing listens at VRX.PORT: the fatal line is the contract's "request timeout", whatever the
// cause; the hint before it names the refusal and the address.
TEST_F(DeployVrxTest, ARefusedConnectionIsNamedWithItsAddress) {
    int closedPort = 0;
    {
        testing::LocalHttpServer gone;
        gone.Start();
        closedPort = gone.Port();
    }
    writeConfig({{"VRX.PORT", std::to_string(closedPort)}});
    FakeAzScenario scenario({successfulRows(TypedPassword)[0]});
    testing::RunResult result = run(scenario, {"deploy-vrx", "-u", TypedPassword});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    const std::string address = "127.0.0.1:" + std::to_string(closedPort);
    const std::regex lines("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d hint: the connection to \"" + address +
                           "\" was refused: nothing listens there; check VRX.IP_ADDRESS and VRX.PORT, and that the "
                           "management server runs \\(POST \"http://" + address + "/6.7/login\": [^\n]*\\)\n"
                           "\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d request timeout: an empty response is received \n$");
    EXPECT_TRUE(std::regex_match(result.err, lines)) << result.err;
}

// Before deploy-azure there is no domain to find: az's own words end the run, and a hint says
// what to run first. Not after an interrupt, which is all the user needs to hear then.
TEST_F(DeployVrxTest, NoManagedDomainYetSaysToRunDeployAzureFirst) {
    const std::string group = testing::SampleValue("RESOURCE_GROUP");
    const std::string notFound = "ERROR: (ResourceNotFound) The Resource '' was not found.\n";
    const std::string hint = " hint: there is no managed domain " + Domain + " in resource group " + group +
                             ": run deploy-azure first; quenda status shows the domain\n";
    for (bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted at the look-up" : "as it is");
        writeConfig();
        server.ScriptDirectorySetup();
        std::vector<FakeAzStep> rows = successfulRows(TypedPassword);
        rows[1].out = "";  // no id: no domain of that name in the group
        rows[2] = {testing::ClassicSecureLdapAddressLookupRow(""), "", notFound, 3};
        rows.resize(3);
        FakeAzScenario scenario(rows);
        if (interrupted) scenario.SignalParentAt(2, "INT");
        testing::RunResult result = run(scenario, {"deploy-vrx", "-u", TypedPassword});
        EXPECT_EQ(result.exitCode, 1);
        const std::string fatal = interrupted ? "interrupted" : "Failed in getting the LDAP ip address: " + notFound;
        ASSERT_FALSE(result.out.empty());
        EXPECT_EQ(testing::LinesWithoutTimes(result.out).back(), "level=fatal msg=" + QuoteLogValue(fatal))
            << result.out;
        if (interrupted) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_TRUE(result.err.ends_with(hint)) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

// The server takes the sign-in and never answers: the run ends once the bound has passed (a
// second in quenda-fast, a minute in quenda) with the sign-in's fatal line.
TEST_F(DeployVrxTest, ASilentSignInEndsTheRunWithinTheBound) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    testing::LocalHttpServer silent;
    silent.On("POST", ".*", [released](const httplib::Request&, httplib::Response& res) {
        released.wait();
        res.status = 500;
    });
    silent.Start();
    writeConfig({{"VRX.PORT", std::to_string(silent.Port())}});
    FakeAzScenario scenario({successfulRows(TypedPassword)[0]});
    testing::RunResult result = run(scenario, {"deploy-vrx", "-u", TypedPassword}, {{"QUENDA_FAST_HTTP_WAIT", "1"}},
                                    testing::FastQuendaBinary());
    release.set_value();
    silent.Stop();

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, ::testing::EndsWith(" request timeout: an empty response is received \n"));
    EXPECT_THAT(result.err, ::testing::HasSubstr(" hint: the management server took the sign-in but did not answer it (POST \"" +
                                                 silent.Url("/6.7/login") + "\": Operation too slow."));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_EQ(silent.Requests().size(), 1u);
}

// With the administrator's own az sign-in, the password is still the directory's bind
// password: it is asked for on the terminal once the sign-in is checked, and az never signs out.
TEST_F(DeployVrxTest, SessionSignInAsksForTheBindPasswordAndKeepsTheSession) {
    writeConfig({{"AZURE_LOGIN_MODE", "session"}, {"AZ_CLI_DIALECT", "graph"}});
    server.ScriptDirectorySetup();
    std::vector<FakeAzStep> steps = successfulRows("unused");
    steps.front() = {testing::SessionCheckRow(), "", "", 0};
    steps[2].args = testing::GraphSecureLdapAddressLookupRow(DomainId);  // the replica set's address first
    steps.pop_back();  // no logout
    FakeAzScenario scenario(steps);
    std::vector<std::string> env = {"HOME=" + home.Path().string()};
    for (const auto& [name, value] : scenario.Environment()) env.push_back(name + "=" + value);
    const std::string prompt = "Enter the current password for '" + Admin + "' and press Enter: ";
    bool echoOff = false;
    testing::TerminalRun result =
        testing::RunOnTerminal({testing::QuendaBinary(), "deploy-vrx"}, env, [&](testing::PseudoTerminal& pty) {
            if (!pty.ReadUntil(prompt)) return;
            echoOff = pty.WaitForEcho(false);
            pty.Type(TypedPassword + "\n");
        });
    EXPECT_TRUE(echoOff);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.starts_with(prompt + "\r\n")) << result.output;
    EXPECT_EQ(result.output.find(TypedPassword), std::string::npos);
    EXPECT_EQ(scenario.CallArgs().size(), steps.size());
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 9u);
    ASSERT_EQ(requests[3].method, "POST");
    EXPECT_EQ(nlohmann::json::parse(requests[3].body)["bind_password"], TypedPassword);
}

// Without VRX.PORT and VRX.API_VERSION the sign-in goes to port 8082 and version 6.7. A proxy
// in the environment sees the whole URL, so no test has to own port 8082.
TEST_F(DeployVrxTest, PortAndApiVersionDefaults) {
    testing::LocalHttpServer proxy;
    proxy.On("POST", ".*", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
    proxy.Start();
    writeConfig({{"VRX.IP_ADDRESS", "192.0.2.50"}, {"VRX.PORT", nullptr}});
    FakeAzScenario scenario({successfulRows(TypedPassword)[0]});
    testing::RunResult result =
        run(scenario, {"deploy-vrx", "-u", TypedPassword}, {{"HTTP_PROXY", proxy.Url("")}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, ::testing::EndsWith(" unexpected http status 401 received\n"));
    auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "http://192.0.2.50:8082/6.7/login");
}

// Against the stateful sandbox, as an administrator runs it again: the second run finds the
// entries the first made and uses them; once the domain's address has moved, a run ends naming
// both addresses, and the entry stays as it was.
TEST(DeployVrxAgainstTheSandbox, ASecondRunUsesTheEntriesAndAMovedAddressEndsIt) {
    e2e::Tenant tenant;
    ASSERT_NO_FATAL_FAILURE(e2e::MakePrerequisites(tenant));
    for (const char* step : {"deploy-azure", "deploy-vrx"}) {
        auto first = tenant.Quenda({step});
        ASSERT_EQ(first.exitCode, 0) << e2e::Failed(step, first);
    }
    const std::string named = "with name '" + e2e::Domain + "' exists already";
    auto again = tenant.Quenda({"deploy-vrx"});
    ASSERT_EQ(again.exitCode, 0) << e2e::Failed("deploy-vrx again", again);
    EXPECT_EQ(testing::LinesWithoutTimes(again.out),
              (std::vector<std::string>{
                  "level=info msg=\"An external active directory server " + named +
                      " and points at 20.50.0.4: it is used as it is\"",
                  "level=info msg=\"An external Users Authentication directory server " + named +
                      " and authenticates against the active directory server '" + e2e::Domain +
                      "': it is used as it is\""}));
    nlohmann::json held = tenant.Server();
    EXPECT_EQ(held["active_directory_server"].size(), 1u) << held.dump(2);
    EXPECT_EQ(held["external_ldap_user_domain"].size(), 1u) << held.dump(2);
    EXPECT_EQ(held["sessions"], 0) << "signed out";

    tenant.SetVariable("QUENDA_SANDBOX_LDAPS_ADDRESS", "20.50.0.9");
    auto moved = tenant.Quenda({"deploy-vrx"});
    EXPECT_EQ(moved.exitCode, 1);
    const std::vector<std::string> lines = testing::LinesWithoutTimes(moved.out);
    ASSERT_FALSE(lines.empty()) << moved.err;
    EXPECT_EQ(lines.back(), "level=fatal msg=\"An external active directory server " + named +
                                " and points at 20.50.0.4, not at the managed domain's secure-LDAP address 20.50.0.9; "
                                "quenda does not change entries on the management server: set its address to "
                                "20.50.0.9 there, or remove it, and run deploy-vrx again\"");
    held = tenant.Server();
    ASSERT_EQ(held["active_directory_server"].size(), 1u) << held.dump(2);
    EXPECT_EQ(held["active_directory_server"][0].value("address", ""), "20.50.0.4");
}

}  // namespace
}  // namespace deploy_vrx_e2e
}  // namespace quenda
