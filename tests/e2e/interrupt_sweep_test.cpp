// The interrupt sweep: every subcommand that drives az is run against the scripted fake az,
// and SIGINT, SIGTERM or SIGHUP reaches quenda at each step in turn: each az row (sent by that
// row itself while it is still running), each fixed pause of deploy-azure (sent by the test
// binary's pause as it begins) and each HTTP exchange (sent by the local server, which then
// holds its answer until quenda has ended). Nothing sleeps. Whatever the step, the run must end
// with exit status 1 and the "interrupted" line, leave no file of the run behind and no child
// alive.

#include "support/binaries/build_paths.hpp"
#include "support/fakes/fake_az.hpp"
#include "support/fakes/fake_vrx_server.hpp"
#include "support/checks/log_lines.hpp"
#include "support/fixtures/azure/managed_domain.hpp"
#include "support/fixtures/terminal/pty.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/run_files.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace interrupt_sweep_e2e {
namespace {

using testing::FakeAzScenario;
using testing::FakeAzStep;
using vrx::testing::FakeVrxServer;
using Args = std::vector<std::string>;

const std::string Admin = testing::SampleValue("AZURE_ADMIN_LOGIN_NAME");
const std::string Password = testing::SampleValue("AZURE_ADMIN_LOGIN_PASSWORD");
const std::string Group = testing::SampleValue("RESOURCE_GROUP");
const std::string DomainId = "/subscriptions/s-1/resourceGroups/rg-vrx/providers/Microsoft.AAD/domainServices/aadds";
const std::string Running = "[\n  {\n    \"provisioningState\": \"Running\"\n  }\n]\n";
const std::string Succeeded = "[\n  {\n    \"provisioningState\": \"Succeeded\"\n  }\n]\n";
const int Signals[] = {SIGINT, SIGTERM, SIGHUP};
// At this machine's own address, so that the handshake with it fails at once.
const std::string HealthyDomain = [] {
    nlohmann::json resource = testing::HealthyDomainResource();
    testing::FirstReplicaSet(resource)["externalAccessIpAddress"] = "127.0.0.1";
    return resource.dump() + "\n";
}();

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
    // With groups: sign-in, the Graph token, the look-ups and update around the provisioning,
    // the tag, the group list (the group is missing), nine role groups, the group's creation,
    // then as without groups.
    {"deploy-azure --create-groups",
     {"deploy-azure", "--create-groups"},
     true,
     {"[]\n", "graph-token\n", "sp-1\n", "scim-1\n", "app-1\n", "{}\n", "sp-1\n", "{}\n", "other\n", "{}\n", "{}\n",
      "{}\n", "{}\n", "{}\n", "{}\n", "{}\n", "{}\n", "{}\n", "{}\n", "", Running, Succeeded, "user-1\n", "{}\n", ""}},
    // The management server is scripted to succeed; the fourth row comes before its exchanges.
    {"deploy-vrx", {"deploy-vrx"}, false, {"[]\n", DomainId + "\n", "20.1.2.3\n", "Ada Admin\n", ""}},
    // Sign-in, the domain's id, the domain itself, then (beside the handshake, which finds
    // nothing listening, and the management server) the sign-out.
    {"status", {"status"}, false, {"[]\n", DomainId + "\n", HealthyDomain, ""}},
    // Sign-in, the id, the domain, the upload of the new certificate (made with the machine's
    // openssl between the two), then the wait's first look, which does not find it yet.
    {"renew-cert", {"renew-cert"}, true, {"[]\n", DomainId + "\n", HealthyDomain, "", HealthyDomain}},
};

const Subcommand& subcommandNamed(const std::string& name) {
    for (const Subcommand& command : Subcommands) {
        if (command.name == name) return command;
    }
    throw std::logic_error("no subcommand " + name);
}

// A scenario in which every row of the subcommand succeeds.
[[nodiscard]] std::vector<FakeAzStep> succeedingRows(const Subcommand& command) {
    std::vector<FakeAzStep> steps;
    for (const std::string& out : command.outputs) steps.push_back({std::nullopt, out, "", 0});
    return steps;
}

// The lengths of the pauses quenda-fast logged, a line each.
[[nodiscard]] std::vector<long> pausesLogged(const std::string& log) {
    std::ifstream in(log);
    std::vector<long> lengths;
    for (long length = 0; in >> length;) lengths.push_back(length);
    return lengths;
}

// The pauses (numbered from 1) worth a case: every pause whose length differs from one of its
// neighbours', that is the first and last of each run of equal pauses. The finished progress
// display alone draws some three hundred equal steps.
[[nodiscard]] std::vector<std::size_t> distinctPauses(const std::vector<long>& lengths) {
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const bool first = i == 0 || lengths[i - 1] != lengths[i];
        const bool last = i + 1 == lengths.size() || lengths[i + 1] != lengths[i];
        if (first || last) picked.push_back(i + 1);
    }
    return picked;
}

// Sends the signal to quenda, the parent of the last az row, and returns once quenda has ended,
// so that an exchange held by the caller is never answered while quenda runs.
void interruptQuendaAndWait(const FakeAzScenario& scenario, int signal) {
    const auto calls = scenario.Calls();
    if (calls.empty()) return;
    const int pid = calls.back().parentPid;
    if (pid <= 1 || pid == ::getpid()) return;  // never the test itself or its group
    // Through syscall: Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int done = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ::kill(pid, signal);
    if (done < 0) return;
    pollfd ended{done, POLLIN, 0};
    (void)::poll(&ended, 1, 10'000);
    ::close(done);
}


class InterruptSweepTest : public ::testing::Test {
protected:
    struct GraphInterrupt {
        std::string method;
        const FakeAzScenario* scenario;
        int signal;
    };

    void SetUp() override {
        graph.On("POST", ".*", [this](const httplib::Request& request, httplib::Response& response) {
            graphExchange(request, response, 201);
        });
        graph.On("PUT", ".*", [this](const httplib::Request& request, httplib::Response& response) {
            graphExchange(request, response, 204);
        });
        graph.Start();

        config = testing::SampleConfig({
            {"PARAMETERS_PATH", work.Path().string()},
            {"PFX_CERTIFICATE_EXPIRY_DAYS", "365"},  // renew-cert makes a certificate
            {"VRX.PORT", std::to_string(server.Server().Port())},
            {"SCIM_TEMPLATE", home.Write("scim.json", R"({"id": "APP_SP_ID"})").string()},
            {"GRAPH_BASE_ADDRESS", "http://127.0.0.1:" + std::to_string(graph.Port())},
        });
        home.Write("deployment.json", testing::ConfigJsonText(config));
    }

    void forgetPassword() {
        config.erase("AZURE_ADMIN_LOGIN_PASSWORD");
        home.Write("deployment.json", testing::ConfigJsonText(config));
    }

    testing::RunResult run(const Subcommand& command, const FakeAzScenario& scenario,
                           const std::map<std::string, std::string>& more = {}) {
        // Each run meets the management server as a first run does: no entry until it is made.
        server.ScriptDirectorySetup();
        testing::RunRequest request;
        request.program = command.fastClock ? testing::FastQuendaBinary() : testing::QuendaBinary();
        request.args = command.args;
        request.clearEnvironment = true;
        for (const auto& [name, value] : scenario.Environment()) request.env[name] = value;
        request.env["HOME"] = home.Path().string();
        request.env["TMPDIR"] = work.Path().string();
        // status's handshake goes to a port where nothing listens: it fails at once.
        request.env["SECURE_LDAP_PORT"] = "1";
        for (const auto& [name, value] : more) request.env[name] = value;
        return RunBinary(request);
    }

    // A Graph request: answered, or, when it is the one to interrupt, held until quenda has ended.
    void graphExchange(const httplib::Request& request, httplib::Response& response, int status) {
        std::optional<GraphInterrupt> interrupt;
        {
            std::lock_guard lock(graphMutex);
            interrupt = graphInterrupt;
        }
        if (interrupt && request.method == interrupt->method) interruptQuendaAndWait(*interrupt->scenario, interrupt->signal);
        response.status = status;
    }

    void interruptGraphAt(std::optional<GraphInterrupt> interrupt) {
        std::lock_guard lock(graphMutex);
        graphInterrupt = std::move(interrupt);
    }

    testing::TempDir home;
    testing::TempDir work;  // TMPDIR and PARAMETERS_PATH
    FakeVrxServer server;
    testing::ConfigValues config;
    std::mutex graphMutex;
    std::optional<GraphInterrupt> graphInterrupt;
    testing::LocalHttpServer graph;  // last, so that it stops before what its handlers use goes
};

// Gone: quenda reaps its children before it ends, so not even a zombie may remain.
[[nodiscard]] bool processGone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// What every interrupted run must show: exit status 1, the "interrupted" line last on one of
// the two streams, no hint, no password, no az child alive and no file of the run left.
void expectInterruptedAndClean(const testing::RunResult& result, const FakeAzScenario& scenario,
                               std::initializer_list<std::filesystem::path> folders) {
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.termSignal, 0);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const std::vector<std::string> out = testing::LinesWithoutTimes(result.out);
    const std::vector<std::string> err = testing::LinesWithoutTimes(result.err);
    const auto endsInterrupted = [](const std::vector<std::string>& lines) {
        if (lines.empty()) return false;
        // The plain logger's lines begin with the date and time; renew-cert's line goes on to say
        // what became of the certificate.
        const std::string last = std::regex_replace(lines.back(), std::regex("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d "), "");
        return last == "level=fatal msg=interrupted" || last == testing::ErrorLine("interrupted") ||
               last == "interrupted" || last.starts_with("interrupted; ") ||
               last.starts_with("interrupted during the upload; ");
    };
    EXPECT_TRUE(endsInterrupted(out) || endsInterrupted(err)) << result.out << result.err;
    // Whatever the cut-short step would have explained, the interrupt is all there is to say.
    EXPECT_EQ(result.err.find("hint: "), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find(Password), std::string::npos);
    EXPECT_EQ(result.err.find(Password), std::string::npos);
    for (const auto& call : scenario.Calls()) EXPECT_TRUE(processGone(call.pid)) << call.pid;
    EXPECT_EQ(testing::RunFilesLeftIn(folders), std::vector<std::string>{});
}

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

                expectInterruptedAndClean(result, scenario, {work.Path(), home.Path()});
                // The interrupted row was the last one run.
                EXPECT_EQ(scenario.Calls().size(), row + 1) << result.out << result.err;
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

// Every kind of fixed pause of the longest run, deploy-azure with groups, found in a run that
// goes through; the pause that meets the signal is the last one the run makes.
TEST_F(InterruptSweepTest, EverySignalAtEveryPauseEndsInterruptedWithNothingLeft) {
    const Subcommand& command = subcommandNamed("deploy-azure --create-groups");
    const std::string pauseLog = (work.Path() / "pauses").string();
    std::vector<long> lengths;
    {
        FakeAzScenario scenario(succeedingRows(command));
        testing::RunResult result = run(command, scenario, {{"QUENDA_FAST_PAUSE_LOG", pauseLog}});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        ASSERT_EQ(scenario.Calls().size(), command.outputs.size()) << result.out;
        lengths = pausesLogged(pauseLog);
        std::filesystem::remove(pauseLog);
    }
    // Nine role groups, three before the monitoring, the polls, the finished display's steps.
    ASSERT_GE(lengths.size(), 14u);
    const std::vector<std::size_t> picked = distinctPauses(lengths);
    for (std::size_t n = 0; n < picked.size(); ++n) {
        const std::size_t pause = picked[n];
        const int signal = Signals[n % std::size(Signals)];
        SCOPED_TRACE("pause " + std::to_string(pause) + " of " + std::to_string(lengths[pause - 1]) + " ms, signal " +
                     std::to_string(signal));
        FakeAzScenario scenario(succeedingRows(command));
        testing::RunResult result =
            run(command, scenario,
                {{"QUENDA_FAST_PAUSE_LOG", pauseLog},
                 {"QUENDA_FAST_SIGNAL_AT_PAUSE", std::to_string(pause) + ":" + std::to_string(signal)}});
        expectInterruptedAndClean(result, scenario, {work.Path(), home.Path()});
        EXPECT_EQ(pausesLogged(pauseLog).size(), pause) << result.out;
        std::filesystem::remove(pauseLog);
    }
}

// Every exchange with the management server (deploy-vrx) and with Microsoft Graph (deploy-azure
// with groups): the server takes the request, signals quenda and answers only once quenda has
// ended, so the run is cut off while it waits for the answer.
TEST_F(InterruptSweepTest, EverySignalAtEveryHttpExchangeEndsInterruptedWithNothingLeft) {
    const Subcommand& vrx = subcommandNamed("deploy-vrx");
    std::vector<std::pair<std::string, std::string>> exchanges;
    {
        FakeAzScenario scenario(succeedingRows(vrx));
        testing::RunResult result = run(vrx, scenario);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        std::set<std::pair<std::string, std::string>> seen;
        for (const auto& request : server.Requests()) {
            if (seen.insert({request.method, request.path}).second) exchanges.push_back({request.method, request.path});
        }
    }
    // Sign-in, entry points, three lists, two creations, sign-out.
    ASSERT_GE(exchanges.size(), 8u);
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        const auto& [method, path] = exchanges[i];
        const int signal = Signals[i % std::size(Signals)];
        SCOPED_TRACE("deploy-vrx at " + method + " " + path + ", signal " + std::to_string(signal));
        FakeAzScenario scenario(succeedingRows(vrx));
        server.OnRequest([&, method = method, path = path](const httplib::Request& request) {
            if (request.method == method && request.path == path) interruptQuendaAndWait(scenario, signal);
        });
        testing::RunResult result = run(vrx, scenario);
        server.OnRequest({});
        expectInterruptedAndClean(result, scenario, {work.Path(), home.Path()});
    }

    const Subcommand& groups = subcommandNamed("deploy-azure --create-groups");
    for (const char* method : {"POST", "PUT"}) {
        SCOPED_TRACE(std::string("Graph ") + method);
        FakeAzScenario scenario(succeedingRows(groups));
        interruptGraphAt(GraphInterrupt{method, &scenario, SIGINT});
        testing::RunResult result = run(groups, scenario);
        interruptGraphAt(std::nullopt);
        expectInterruptedAndClean(result, scenario, {work.Path(), home.Path()});
    }
}

}  // namespace
}  // namespace interrupt_sweep_e2e
}  // namespace quenda
