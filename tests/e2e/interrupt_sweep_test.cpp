// The interrupt sweep: every subcommand that drives az is run against the scripted fake az,
// and SIGINT, SIGTERM or SIGHUP reaches quenda at each az row in turn, sent by that row itself
// while it is still running (so the test waits on nothing). Whatever the row, the run must end
// with exit status 1 and the "interrupted" line, leave no file of the run behind and no child
// alive.

#include "support/build_paths.hpp"
#include "support/fake_az.hpp"
#include "support/fake_vrx_server.hpp"
#include "support/log_lines.hpp"
#include "support/pty.hpp"
#include "support/run_binary.hpp"
#include "support/run_files.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace interrupt_sweep_e2e {
namespace {

using testing::FakeAzScenario;
using testing::FakeAzStep;
using vrx::testing::Answer;
using vrx::testing::Reply;
using vrx::testing::FakeVrxServer;
using Args = std::vector<std::string>;

const std::string Admin = "admin@example.org";
const std::string Password = "Pa55 w0rd!";
const std::string App = "VRX App";
const std::string Group = "rg-vrx";
const std::string Domain = "aadds.example.org";
const std::string DomainId = "/subscriptions/s-1/resourceGroups/rg-vrx/providers/Microsoft.AAD/domainServices/aadds";
const std::string Running = "[\n  {\n    \"provisioningState\": \"Running\"\n  }\n]\n";
const std::string Succeeded = "[\n  {\n    \"provisioningState\": \"Succeeded\"\n  }\n]\n";

// One subcommand: its arguments, the binary that runs it and the az rows of a successful run.
// Rows take any arguments: the other end-to-end tests check them, this sweep checks endings.
struct Subcommand {
    std::string name;
    Args args;
    bool fastClock;  // quenda-fast, whose fixed pauses take no time
    std::vector<std::string> outputs;  // what each az row prints on success
};

const Subcommand Subcommands[] = {
    {"deploy-app", {"deploy-app"}, false, {"[]\n", "{\"objectId\": \"app-1\"}\n", "app-1\n", "{}\n", "sp-1\n", "{}\n"}},
    // Without groups: sign-in, group list (the group exists), the deployment's start, two polls
    // behind the progress display, the user look-up, the member add and the sign-out.
    {"deploy-azure",
     {"deploy-azure"},
     true,
     {"[]\n", Group + "\n", "", Running, Succeeded, "user-1\n", "{}\n", ""}},
    // The management server is scripted to succeed; the fourth row comes before its exchanges.
    {"deploy-vrx", {"deploy-vrx"}, false, {"[]\n", DomainId + "\n", "20.1.2.3\n", "Ada Admin\n", ""}},
};


class InterruptSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.ScriptSignIn("sid=abc; Path=/");
        server.Script("GET", "/rest/authentication_service",
                      Reply(200, R"({"result":[{"name":"LDAP Authentication","href":"/auth/2"}]})"));
        server.Script("GET", "/rest/active_directory_server",
                      Reply(200, R"({"result":[{"name":"aadds.example.org","href":"/ad/7"}]})"));
        server.Script("POST", "/rest/active_directory_server", Reply(201, "{}"));
        server.Script("POST", "/rest/external_ldap_user_domain", Reply(201, "{}"));
        server.Script("PUT", "/rest/logout", Reply(204, ""));

        config = {
            {"AZURE_ADMIN_LOGIN_NAME", Admin},
            {"AZURE_ADMIN_LOGIN_PASSWORD", Password},
            {"APP_NAME", App},
            {"app", {{"url", "https://203.0.113.7/"}}},
            {"NGINX_PUBLIC_IP_ADDRESS", "203.0.113.9"},
            {"RESOURCE_GROUP", Group},
            {"PARAMETERS_PATH", work.Path().string()},
            {"DOMAIN_NAME", Domain},
            {"PFX_CERTIFICATE_BASE64", "UEZY"},
            {"PFX_CERTIFICATE_PASSWORD", "pfx-secret"},
            {"VRX", {{"IP_ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(server.Server().Port())}, {"KEY", "key-1"}}},
        };
        home.Write("deployment.json", config.dump());
    }

    void forgetPassword() {
        config.erase("AZURE_ADMIN_LOGIN_PASSWORD");
        home.Write("deployment.json", config.dump());
    }

    testing::RunResult run(const Subcommand& command, const FakeAzScenario& scenario) {
        testing::RunRequest request;
        request.program = command.fastClock ? testing::FastQuendaBinary() : testing::QuendaBinary();
        request.args = command.args;
        request.clearEnvironment = true;
        for (const auto& [name, value] : scenario.Environment()) request.env[name] = value;
        request.env["HOME"] = home.Path().string();
        request.env["TMPDIR"] = work.Path().string();
        return RunBinary(request);
    }

    testing::TempDir home;
    testing::TempDir work;  // TMPDIR and PARAMETERS_PATH
    FakeVrxServer server;
    nlohmann::json config;
};

// Gone: quenda reaps its children before it ends, so not even a zombie may remain.
[[nodiscard]] bool processGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST_F(InterruptSweepTest, EverySignalAtEveryAzRowEndsInterruptedWithNothingLeft) {
    for (const Subcommand& command : Subcommands) {
        for (std::size_t row = 0; row < command.outputs.size(); ++row) {
            // quenda handles the three alike: all three at the first row, then one a row in turn.
            std::vector<const char*> signals = {"INT", "TERM", "HUP"};
            if (row > 0) signals = {signals[row % signals.size()]};
            for (const char* signal : signals) {
                SCOPED_TRACE(command.name + ", row " + std::to_string(row + 1) + ", SIG" + signal);
                std::vector<FakeAzStep> steps;
                for (std::size_t i = 0; i <= row; ++i) steps.push_back({std::nullopt, command.outputs[i], "", 0});
                FakeAzScenario scenario(steps);
                scenario.SignalParentAt(row, signal);

                testing::RunResult result = run(command, scenario);

                ASSERT_TRUE(result.started);
                EXPECT_EQ(result.termSignal, 0);
                EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
                const std::vector<std::string> lines = testing::LinesWithoutTimes(result.out);
                ASSERT_FALSE(lines.empty()) << result.err;
                EXPECT_TRUE(lines.back() == "level=fatal msg=interrupted" ||
                            lines.back() == testing::ErrorLine("interrupted"))
                    << result.out << result.err;
                EXPECT_EQ(result.out.find(Password), std::string::npos);
                EXPECT_EQ(result.err.find(Password), std::string::npos);
                // The interrupted row was the last one run, and it did not outlive quenda.
                const auto calls = scenario.Calls();
                EXPECT_EQ(calls.size(), row + 1) << result.out << result.err;
                for (const auto& call : calls) EXPECT_TRUE(processGone(call.pid)) << call.pid;
                EXPECT_EQ(testing::RunFilesLeftIn({work.Path(), home.Path()}), std::vector<std::string>{});
            }
        }
    }
}

// At the password prompt the terminal's echo is off; whichever signal ends the run there, the
// terminal gets its echo back, the run ends interrupted and az never runs.
TEST_F(InterruptSweepTest, EverySignalAtThePasswordPromptRestoresTheTerminal) {
    forgetPassword();
    const std::string prompt = "Enter the current password for '" + Admin + "' and press Enter: ";
    for (const Subcommand& command : Subcommands) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(command.name + ", signal " + std::to_string(signal));
            FakeAzScenario scenario({});
            std::vector<std::string> env = {"HOME=" + home.Path().string(), "TMPDIR=" + work.Path().string()};
            for (const auto& [name, value] : scenario.Environment()) env.push_back(name + "=" + value);
            std::vector<std::string> argv = {command.fastClock ? testing::FastQuendaBinary() : testing::QuendaBinary()};
            argv.insert(argv.end(), command.args.begin(), command.args.end());
            bool echoOff = false;
            bool echoBack = false;
            testing::TerminalRun result = testing::RunOnTerminal(argv, env, [&](testing::PseudoTerminal& pty) {
                if (!pty.ReadUntil(prompt)) return;
                echoOff = pty.WaitForEcho(false);
                ::kill(-::tcgetpgrp(pty.Master()), signal);
                echoBack = pty.WaitForEcho(true);
                pty.ReadAvailable();
            });
            EXPECT_TRUE(echoOff);
            EXPECT_TRUE(echoBack);
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.exitCode, 1) << result.output;
            EXPECT_NE(result.output.find("interrupted"), std::string::npos) << result.output;
            EXPECT_TRUE(scenario.Calls().empty());
            EXPECT_EQ(testing::RunFilesLeftIn({work.Path(), home.Path()}), std::vector<std::string>{});
        }
    }
}

}  // namespace
}  // namespace interrupt_sweep_e2e
}  // namespace quenda
