// Black-box runs of `quenda deploy-app` with the scripted fake az first on PATH.

#include "support/binaries/build_paths.hpp"
#include "support/fakes/fake_az.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/terminal/pty.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <tuple>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace deploy_app_e2e {
namespace {

using testing::FakeAzScenario;
using testing::FakeAzStep;
using Args = std::vector<std::string>;

const std::string Admin = testing::SampleValue("AZURE_ADMIN_LOGIN_NAME");
const std::string Password = testing::SampleValue("AZURE_ADMIN_LOGIN_PASSWORD");
const std::string App = testing::SampleValue("APP_NAME");
const std::string Url = testing::SampleValue("app.url");
const std::string Graph = "https://graph.microsoft.com";

const Args SignIn = testing::SignInRow(Admin, Password);
const Args AppCreate = testing::ClassicAppCreateRow(App, Url);
const Args AppLookup = testing::ClassicAppIdLookupRow(App);
const Args SpCreate = testing::ServicePrincipalCreateRow("app-1");
const Args SpLookup = testing::ClassicServicePrincipalIdLookupRow(App);
const Args TagAdd = testing::ClassicServicePrincipalTagAddRow("sp-1", "WindowsAzureActiveDirectoryIntegratedApp");

// What az login prints: the subscriptions, the one it goes on with marked.
const std::string Subscriptions =
    R"([{"id": "0b1f6471-0000-4000-8000-000000000001", "isDefault": false, "name": "Prod", "tenantId": "t-0"},)"
    R"( {"id": "0b1f6471-0000-4000-8000-000000000002", "isDefault": true, "name": "Pay-As-You-Go",)"
    R"(  "tenantId": "5a4db0c5-0000-4000-8000-000000000002"}])"
    "\n";
// The plain line naming them, after the date and time.
const std::string ActingIn = "deploy-app acts in tenant 5a4db0c5-0000-4000-8000-000000000002, subscription "
                             "\"Pay-As-You-Go\" (0b1f6471-0000-4000-8000-000000000002)";

// The plain logger's lines without their date and time.
std::vector<std::string> plainMessages(const std::string& text) {
    std::vector<std::string> messages;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        messages.push_back(line.size() > 20 ? line.substr(20) : line);
        start = end + 1;
    }
    return messages;
}

// The rows of a successful run, in order, with what az prints for each.
std::vector<FakeAzStep> successfulRows() {
    return {
        {SignIn, Subscriptions, "", 0},
        {AppCreate, "{\"objectId\": \"app-1\"}\n", "", 0},
        {AppLookup, "app-1\n", "", 0},
        {SpCreate, "{}\n", "", 0},
        {SpLookup, "sp-1\n", "", 0},
        {TagAdd, "{}\n", "", 0},
    };
}

class DeployAppTest : public ::testing::Test {
protected:
    // Writes deployment.json into the temporary home; fields with an empty value are left out.
    void writeConfig(bool json, const std::string& password = Password, const std::string& login = Admin,
                     const testing::ConfigValues& more = {}) {
        testing::ConfigValues run = testing::WithOverrides({{"LOGGER_JSON_FORMAT", json}}, more);
        run["AZURE_ADMIN_LOGIN_NAME"] = login.empty() ? nlohmann::json() : nlohmann::json(login);
        run["AZURE_ADMIN_LOGIN_PASSWORD"] = password.empty() ? nlohmann::json() : nlohmann::json(password);
        home.Write("deployment.json", testing::ConfigJsonText(testing::SampleConfig(run)));
    }

    testing::RunResult run(const FakeAzScenario& scenario, const std::string& input = {}) {
        testing::RunRequest request;
        request.program = testing::QuendaBinary();
        request.args = {"deploy-app"};
        request.clearEnvironment = true;
        for (const auto& [name, value] : scenario.Environment()) request.env[name] = value;
        request.env["HOME"] = home.Path().string();
        request.input = input;
        testing::RunResult result = RunBinary(request);
        // Whatever happened, the password was never shown.
        EXPECT_EQ(result.out.find(Password), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find(Password), std::string::npos) << result.err;
        return result;
    }

    // The one fatal line a failed run ends with, read as JSON.
    static nlohmann::json fatalLine(const std::string& out) {
        EXPECT_FALSE(out.empty());
        std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
        nlohmann::json line = nlohmann::json::parse(last, nullptr, false);
        EXPECT_FALSE(line.is_discarded()) << out;
        EXPECT_EQ(line.value("level", ""), "fatal") << out;
        return line;
    }

    testing::TempDir home;
};

TEST_F(DeployAppTest, RegistersTheAppWithExactlyTheRowsInOrderAndPrintsNothing) {
    writeConfig(false);
    FakeAzScenario scenario(successfulRows());
    testing::RunResult result = run(scenario);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    // Where it acts, from az's answer to the sign-in: no az call of its own.
    EXPECT_EQ(plainMessages(result.err), std::vector<std::string>{ActingIn});
    std::vector<Args> want;
    for (const auto& step : successfulRows()) want.push_back(*step.args);
    auto calls = scenario.Calls();
    ASSERT_EQ(calls.size(), want.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i + 1));
        EXPECT_EQ(calls[i].args, want[i]);
        EXPECT_EQ(calls[i].input, "");
        for (const auto& entry : calls[i].environment) EXPECT_EQ(entry.find(Password), std::string::npos) << entry;
    }
}

// An answer that names no account is no reason to stop: the line says so and the run goes on.
TEST_F(DeployAppTest, AnAccountThatCannotBeReadIsSaidAndTheRunGoesOn) {
    writeConfig(false);
    std::vector<FakeAzStep> steps = successfulRows();
    steps[0].out = "[]\n";
    FakeAzScenario scenario(steps);
    testing::RunResult result = run(scenario);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(plainMessages(result.err),
              std::vector<std::string>{"deploy-app acts in the account az is signed in to, which could not be read"});
    EXPECT_EQ(scenario.Calls().size(), steps.size());
}

TEST_F(DeployAppTest, EachFailingRowEndsTheRunWithItsErrorOutput) {
    writeConfig(true);
    const std::vector<FakeAzStep> rows = successfulRows();
    for (size_t failing = 0; failing < rows.size(); ++failing) {
        SCOPED_TRACE("failing row " + std::to_string(failing + 1));
        std::vector<FakeAzStep> steps(rows.begin(), rows.begin() + static_cast<long>(failing) + 1);
        const std::string message = "ERROR: row " + std::to_string(failing + 1) + " refused\n";
        steps.back().out = "";
        steps.back().err = message;
        steps.back().exitCode = 1;
        FakeAzScenario scenario(steps);
        testing::RunResult result = run(scenario);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(fatalLine(result.out).value("msg", ""), message);
        EXPECT_EQ(scenario.Calls().size(), failing + 1);  // nothing after the failing row
    }
}

TEST_F(DeployAppTest, DeprecationWarningExcusesOnlySuccessfulRows) {
    writeConfig(true);
    const std::string warning = "WARNING: The command is deprecated.\n";
    std::vector<FakeAzStep> steps = successfulRows();
    steps[2].err = warning;  // the app id lookup still answers
    steps[3].err = warning + "ERROR: insufficient privileges\n";
    steps[3].exitCode = 1;
    steps.resize(4);
    FakeAzScenario scenario(steps);
    testing::RunResult result = run(scenario);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(fatalLine(result.out).value("msg", ""), warning + "ERROR: insufficient privileges\n");
    EXPECT_EQ(scenario.CallArgs()[3], SpCreate);
}

TEST_F(DeployAppTest, SignInFailures) {
    {
        SCOPED_TRACE("bad password");
        writeConfig(true);
        FakeAzScenario scenario(
            {{SignIn, "", "ERROR: AADSTS50126: Error validating credentials due to invalid username or password.\n", 1}});
        testing::RunResult result = run(scenario);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(fatalLine(result.out).value("msg", ""),
                  "error in validating credentials due to invalid username or password");
        EXPECT_EQ(scenario.Calls().size(), 1u);
    }
    {
        SCOPED_TRACE("no error output");
        writeConfig(true);
        FakeAzScenario scenario({{SignIn, "", "", 1}});
        testing::RunResult result = run(scenario);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(fatalLine(result.out).value("msg", ""), "failed in executing the azure login command");
    }
    {
        SCOPED_TRACE("no login name");
        writeConfig(true, Password, "");
        FakeAzScenario scenario({});
        testing::RunResult result = run(scenario);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(fatalLine(result.out).value("msg", ""),
                  "the field AZURE_ADMIN_LOGIN_NAME in the config file is empty. Please add your azure administrator "
                  "login name to the config file");
        EXPECT_TRUE(scenario.Calls().empty());
    }
    {
        SCOPED_TRACE("no password and standard input is no terminal");
        writeConfig(true, "");
        FakeAzScenario scenario({});
        testing::RunResult result = run(scenario, Password + "\n");
        EXPECT_EQ(result.exitCode, 1);
        const std::string prompt = "Enter the current password for '" + Admin + "' and press Enter: ";
        EXPECT_EQ(result.out.rfind(prompt, 0), 0u) << result.out;
        EXPECT_EQ(fatalLine(result.out.substr(prompt.size())).value("msg", ""), "standard input is not a terminal");
        EXPECT_TRUE(scenario.Calls().empty());
    }
}

TEST_F(DeployAppTest, AsksForThePasswordOnTheTerminal) {
    writeConfig(false, "");
    std::vector<FakeAzStep> steps = successfulRows();
    steps[0].args = testing::SignInRow(Admin, "typed pw");
    FakeAzScenario scenario(steps);
    std::vector<std::string> env = {"HOME=" + home.Path().string()};
    for (const auto& [name, value] : scenario.Environment()) env.push_back(name + "=" + value);
    const std::string prompt = "Enter the current password for '" + Admin + "' and press Enter: ";
    bool echoOff = false;
    testing::TerminalRun result = testing::RunOnTerminal({testing::QuendaBinary(), "deploy-app"}, env, [&](auto& pty) {
        if (!pty.ReadUntil(prompt)) return;
        echoOff = pty.WaitForEcho(false);
        pty.Type("  typed pw\t\n");
    });
    EXPECT_TRUE(echoOff);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(result.output.starts_with(prompt + "\r\n")) << result.output;
    EXPECT_EQ(plainMessages(result.output.substr(prompt.size() + 2)), std::vector<std::string>{ActingIn});
    EXPECT_EQ(scenario.Calls().size(), steps.size());
}

// ctrl-z at the prompt gives the terminal its echo back while quenda is stopped and takes it
// away again when quenda goes on; a hang-up at the prompt puts the terminal back as ctrl-c does.
TEST_F(DeployAppTest, StopAndHangUpAtThePromptLeaveTheTerminalAsItWas) {
    writeConfig(false, "");
    std::vector<FakeAzStep> steps = successfulRows();
    steps[0].args = testing::SignInRow(Admin, "typed pw");
    const std::string prompt = "Enter the current password for '" + Admin + "' and press Enter: ";
    {
        SCOPED_TRACE("stopped and continued");
        FakeAzScenario scenario(steps);
        std::vector<std::string> env = {"HOME=" + home.Path().string()};
        for (const auto& [name, value] : scenario.Environment()) env.push_back(name + "=" + value);
        bool echoWhileStopped = false;
        bool echoOffAgain = false;
        testing::TerminalRun result = testing::RunOnTerminal(
            {testing::QuendaBinary(), "deploy-app"}, env, [&](testing::PseudoTerminal& pty) {
                if (!pty.ReadUntil(prompt) || !pty.WaitForEcho(false)) return;
                pid_t group = ::tcgetpgrp(pty.Master());
                ::kill(-group, SIGTSTP);
                echoWhileStopped = pty.WaitForEcho(true);
                ::kill(-group, SIGCONT);
                echoOffAgain = pty.WaitForEcho(false);
                pty.Type("typed pw\n");
            },
            std::chrono::seconds(30), {.asJob = true});
        EXPECT_TRUE(echoWhileStopped);
        EXPECT_TRUE(echoOffAgain);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        ASSERT_TRUE(result.output.starts_with(prompt + "\r\n")) << result.output;
        EXPECT_EQ(plainMessages(result.output.substr(prompt.size() + 2)), std::vector<std::string>{ActingIn});
    }
    {
        SCOPED_TRACE("hung up");
        FakeAzScenario scenario(steps);
        std::vector<std::string> env = {"HOME=" + home.Path().string()};
        for (const auto& [name, value] : scenario.Environment()) env.push_back(name + "=" + value);
        bool echoBack = false;
        testing::TerminalRun result = testing::RunOnTerminal(
            {testing::QuendaBinary(), "deploy-app"}, env, [&](testing::PseudoTerminal& pty) {
                if (!pty.ReadUntil(prompt) || !pty.WaitForEcho(false)) return;
                ::kill(-::tcgetpgrp(pty.Master()), SIGHUP);
                echoBack = pty.WaitForEcho(true);
                pty.ReadAvailable();
            });
        EXPECT_TRUE(echoBack);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("interrupted"), std::string::npos) << result.output;
        EXPECT_TRUE(scenario.Calls().empty());
    }
}

// Today's az with the administrator's own sign-in: no login, no logout, no password anywhere;
// the application from the non-gallery template, which comes with its service principal, and
// the tag written back through Microsoft Graph with the one it had, to the service principal the
// instantiation named (Graph may not list it by its name yet).
TEST_F(DeployAppTest, GraphDialectWithASessionSignIn) {
    writeConfig(false, "", Admin, {{"AZ_CLI_DIALECT", "graph"}, {"AZURE_LOGIN_MODE", "session"}});
    const std::string warning = "WARNING: The behavior of this command has been altered.\n";
    const std::string app = "5a4db0c5-0000-4000-8000-000000000001";
    const std::string sp = "5a4db0c5-0000-4000-8000-000000000011";
    const std::string made = R"({"application": {"id": ")" + app + R"(", "appId": "client-1"}, )" +
                             R"("servicePrincipal": {"id": ")" + sp + R"("}})";
    const std::string account =
        R"({"id": "0b1f6471-0000-4000-8000-000000000002", "name": "Pay-As-You-Go", "tenantId": )"
        R"("5a4db0c5-0000-4000-8000-000000000002", "user": {"name": "admin@example.org", "type": "user"}})";
    FakeAzScenario scenario({
        {testing::SessionCheckRow(), account + "\n", "", 0},
        {testing::GraphAppIdLookupRow(App), "", "", 0},
        {testing::GraphAppInstantiateRow(Graph, App), made + "\n", "", 0},
        {testing::GraphAppAudienceUpdateRow(app, Url), "", warning, 0},
        {testing::GraphServicePrincipalTagsReadRow(Graph, sp), "[\n  \"HideApp\"\n]\n", "", 0},
        {testing::GraphServicePrincipalTagsWriteRow(
             Graph, sp, R"({"tags":["HideApp","WindowsAzureActiveDirectoryIntegratedApp"]})"),
         "", "", 0},
    });
    testing::RunResult result = run(scenario, "");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    // The session's own account, as the check of the session read it.
    EXPECT_EQ(plainMessages(result.err), std::vector<std::string>{ActingIn});
    EXPECT_EQ(scenario.Calls().size(), 6u);
}

TEST_F(DeployAppTest, ClassicRowsThatTodaysAzRefusesEndWithAHintToUseTheGraphDialect) {
    writeConfig(false);
    const std::string refused =
        "ERROR: unrecognized arguments: --available-to-other-tenants true --homepage " + Url + " --reply-urls " + Url +
        "\n";
    FakeAzScenario scenario({successfulRows()[0], {AppCreate, "", refused, 2}});
    testing::RunResult result = run(scenario);
    EXPECT_EQ(result.exitCode, 1);
    // Plain lines on standard error: where the run acts, then the hint.
    EXPECT_EQ(plainMessages(result.err),
              (std::vector<std::string>{ActingIn, "hint: this az release does not know the classic argument lists; set "
                                                  "AZ_CLI_DIALECT=graph (see \"Azure CLI releases\" in the README)"}));
    // The fatal line is az's text, as for any other failing row.
    EXPECT_NE(result.out.find("level=fatal msg=\"ERROR: unrecognized arguments:"), std::string::npos) << result.out;
}

TEST_F(DeployAppTest, UnknownDialectOrLoginModeEndsTheRunBeforeAnyAzCall) {
    for (const auto& [key, value, allowed] :
         {std::tuple{"AZ_CLI_DIALECT", "v2", R"("auto", "classic" or "graph")"},
          std::tuple{"AZURE_LOGIN_MODE", "mfa", R"("auto", "password" or "session")"}}) {
        SCOPED_TRACE(key);
        writeConfig(true, Password, Admin, {{key, value}});
        FakeAzScenario scenario({});
        testing::RunResult result = run(scenario);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(fatalLine(result.out).value("msg", ""),
                  std::string("the ") + key + " setting must be " + allowed + ", not \"" + value + "\"");
        EXPECT_TRUE(scenario.Calls().empty());
    }
}

}  // namespace
}  // namespace deploy_app_e2e
}  // namespace quenda
