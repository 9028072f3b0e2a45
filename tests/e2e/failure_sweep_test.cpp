// The failure sweep: one table, one row a case. Each case makes one step of one subcommand
// fail in one way (an az row through the scripted fake az, an exchange with the fake
// management server) and states the last line the run writes, on which stream, and the exit
// status. Every case also checks that no file of the run is left and no secret was shown.

#include "support/build_paths.hpp"
#include "support/fake_az.hpp"
#include "support/fake_vrx_server.hpp"
#include "support/run_binary.hpp"
#include "support/run_files.hpp"
#include "support/temp_dir.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace failure_sweep_e2e {
namespace {

using testing::FakeAzScenario;
using testing::FakeAzStep;
using vrx::testing::Answer;
using vrx::testing::FakeVrxServer;

const std::string Admin = "admin@example.org";
const std::string Password = "Pa55 w0rd!";
const std::string PfxPassword = "pfx-secret";
const std::string Key = "key-1";
const std::string Group = "rg-vrx";
const std::string Domain = "aadds.example.org";
const std::string DomainId = "/subscriptions/s-1/resourceGroups/rg-vrx/providers/Microsoft.AAD/domainServices/aadds";
const std::string Succeeded = "[\n  {\n    \"provisioningState\": \"Succeeded\"\n  }\n]\n";
const std::string Refused = "ERROR: refused\n";
const std::string Deprecated = "WARNING: this command is deprecated\n";
// Longer than the two ends of error output that quenda keeps.
const std::string LongError = "BEGIN" + std::string(300'000, 'e') + "END";

// What each az row of a successful run prints, per subcommand.
const std::vector<std::string> DeployAppRows = {"[]\n", "{\"objectId\": \"app-1\"}\n", "app-1\n", "{}\n", "sp-1\n", "{}\n"};
// Without groups: sign-in, group list (the group exists), the deployment's start, one poll,
// the user look-up, the member add, the sign-out.
const std::vector<std::string> DeployAzureRows = {"[]\n", Group + "\n", "", Succeeded, "user-1\n", "{}\n", ""};
const std::vector<std::string> DeployVrxRows = {"[]\n", DomainId + "\n", "20.1.2.3\n", "Ada Admin\n", ""};

enum class AzFailure {
    None,
    ErrorText,         // exit 1 with an error text
    Silent,            // exit 3 and nothing on standard error
    DeprecatedExit0,   // a deprecation warning, exit 0: the row counts as done
    DeprecatedFailed,  // a deprecation warning, exit 1
    LongErrorText,     // exit 1 with far more error text than is kept
    Unstartable,       // no az on PATH at all
};

struct HttpFailure {
    std::string method;
    std::string path;
    Answer answer;
};

struct Case {
    std::string name;
    std::string command;
    std::size_t azRow = 0;  // counted from 1; 0: every row succeeds
    AzFailure how = AzFailure::None;
    std::optional<HttpFailure> http = std::nullopt;
    bool serverGone = false;  // VRX.PORT names a port nobody listens on
    // Expected: exit status, the stream of the last line ("out": main logger as JSON, "err":
    // plain logger), its level (main logger only) and its message. "{command}" in the message
    // stands for "az" and the failed row's arguments.
    int exitCode;
    std::string stream;
    std::string level;
    std::string message;
    std::size_t azCalls;  // how many az rows ran
};

[[nodiscard]] std::string longErrorKept() {
    constexpr std::size_t Kept = 64 * 1024;
    return LongError.substr(0, Kept) + "\n[... " + std::to_string(LongError.size() - 2 * Kept) + " bytes left out ...]\n" +
           LongError.substr(LongError.size() - Kept);
}

// A port on 127.0.0.1 that was free a moment ago and has no listener now.
[[nodiscard]] int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

class FailureSweepTest : public ::testing::Test {
protected:
    void scriptServer(FakeVrxServer& server, const std::optional<HttpFailure>& failure) {
        server.ScriptSignIn("sid=abc; Path=/");
        server.Script("GET", "/rest/authentication_service",
                      Answer{200, R"({"result":[{"name":"LDAP Authentication","href":"/auth/2"}]})", {}});
        server.Script("GET", "/rest/active_directory_server",
                      Answer{200, R"({"result":[{"name":"aadds.example.org","href":"/ad/7"}]})", {}});
        server.Script("POST", "/rest/active_directory_server", Answer{201, "{}", {}});
        server.Script("POST", "/rest/external_ldap_user_domain", Answer{201, "{}", {}});
        server.Script("PUT", "/rest/logout", Answer{204, "", {}});
        if (failure) server.Script(failure->method, failure->path, failure->answer);
    }

    void writeConfig(int vrxPort) {
        const nlohmann::json config = {
            {"AZURE_ADMIN_LOGIN_NAME", Admin},
            {"AZURE_ADMIN_LOGIN_PASSWORD", Password},
            {"APP_NAME", "VRX App"},
            {"app", {{"url", "https://203.0.113.7/"}}},
            {"NGINX_PUBLIC_IP_ADDRESS", "203.0.113.9"},
            {"RESOURCE_GROUP", Group},
            {"PARAMETERS_PATH", work.Path().string()},
            {"DOMAIN_NAME", Domain},
            {"PFX_CERTIFICATE_BASE64", "UEZY"},
            {"PFX_CERTIFICATE_PASSWORD", PfxPassword},
            {"LOGGER_JSON_FORMAT", true},
            {"VRX", {{"IP_ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(vrxPort)}, {"KEY", Key}}},
        };
        home.Write("deployment.json", config.dump());
    }

    testing::TempDir home;
    testing::TempDir work;  // TMPDIR and PARAMETERS_PATH
};

[[nodiscard]] std::string lastLine(const std::string& text) {
    if (text.empty()) return {};
    const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST_F(FailureSweepTest, EachStepFailingInEachWayEndsAsStated) {
    using enum AzFailure;
    const Case cases[] = {
        // deploy-app: every row is fatal, with the row's own error text.
        {"app sign-in refused", "deploy-app", 1, ErrorText, {}, false, 1, "out", "fatal", Refused, 1},
        {"app sign-in silent", "deploy-app", 1, Silent, {}, false, 1, "out", "fatal",
         "failed in executing the azure login command", 1},
        // Sign-in has no deprecation excuse: any error text fails it.
        {"app sign-in deprecated", "deploy-app", 1, DeprecatedExit0, {}, false, 1, "out", "fatal", Deprecated, 1},
        {"app without az", "deploy-app", 1, Unstartable, {}, false, 1, "out", "fatal",
         "failed in executing the azure login command", 0},
        {"app create refused", "deploy-app", 2, ErrorText, {}, false, 1, "out", "fatal", Refused, 2},
        {"app create silent", "deploy-app", 2, Silent, {}, false, 1, "out", "fatal",
         "failed in executing the azure command: {command}", 2},
        {"app create deprecated", "deploy-app", 2, DeprecatedExit0, {}, false, 0, "out", "", "", 6},
        {"app create deprecated and failed", "deploy-app", 2, DeprecatedFailed, {}, false, 1, "out", "fatal", Deprecated, 2},
        {"app create long error", "deploy-app", 2, LongErrorText, {}, false, 1, "out", "fatal", longErrorKept(), 2},
        {"app lookup refused", "deploy-app", 3, ErrorText, {}, false, 1, "out", "fatal", Refused, 3},
        {"sp create silent", "deploy-app", 4, Silent, {}, false, 1, "out", "fatal",
         "failed in executing the azure command: {command}", 4},
        {"sp lookup refused", "deploy-app", 5, ErrorText, {}, false, 1, "out", "fatal", Refused, 5},
        {"sp tag refused", "deploy-app", 6, ErrorText, {}, false, 1, "out", "fatal", Refused, 6},

        // deploy-azure without groups.
        {"azure sign-in refused", "deploy-azure", 1, ErrorText, {}, false, 1, "out", "fatal", Refused, 1},
        {"azure without az", "deploy-azure", 1, Unstartable, {}, false, 1, "out", "fatal",
         "failed in executing the azure login command", 0},
        {"azure group list refused", "deploy-azure", 2, ErrorText, {}, false, 1, "out", "fatal",
         "failed in reading all exists resource groups: " + Refused, 2},
        {"azure deployment start refused", "deploy-azure", 3, ErrorText, {}, false, 1, "out", "fatal", Refused, 3},
        {"azure deployment start long error", "deploy-azure", 3, LongErrorText, {}, false, 1, "out", "fatal",
         longErrorKept(), 3},
        // A failed poll is reported after the sign-out, which the scenario answers.
        {"azure poll refused", "deploy-azure", 4, ErrorText, {}, false, 1, "out", "fatal",
         "Failed In monitoring the deployment", 5},
        // After the deployment, a failed step is logged and the run goes on to its end.
        {"azure user lookup refused", "deploy-azure", 5, ErrorText, {}, false, 0, "out", "error", Refused, 6},
        {"azure member add refused", "deploy-azure", 6, ErrorText, {}, false, 0, "out", "error", Refused, 7},
        // The sign-out's error output is not kept.
        {"azure sign-out refused", "deploy-azure", 7, ErrorText, {}, false, 0, "out", "error",
         "Failed in executing the azure logout command: exit status 1", 7},

        // deploy-vrx: az rows, then the management server's exchanges.
        {"vrx sign-in refused", "deploy-vrx", 1, ErrorText, {}, false, 1, "out", "fatal", Refused, 1},
        {"vrx domain id refused", "deploy-vrx", 2, ErrorText, {}, false, 1, "out", "fatal",
         "Failed in getting the domainServices id: " + Refused, 2},
        {"vrx address refused", "deploy-vrx", 3, ErrorText, {}, false, 1, "out", "fatal",
         "Failed in getting the LDAP ip address: " + Refused, 3},
        {"vrx directory server answers 500", "deploy-vrx", 0, None,
         HttpFailure{"POST", "/rest/active_directory_server", Answer{500, "server broke", {}}}, false, 1, "out", "fatal",
         "server broke", 4},
        // 200 where 201 is the answer of a creation.
        {"vrx user domain answers 200", "deploy-vrx", 0, None,
         HttpFailure{"POST", "/rest/external_ldap_user_domain", Answer{200, "{}", {}}}, false, 1, "out", "fatal", "{}", 4},
        {"vrx authentication list malformed", "deploy-vrx", 0, None,
         HttpFailure{"GET", "/rest/authentication_service", Answer{200, "{\"result\":[", {}}}, false, 1, "out", "fatal",
         "the answer is not well-formed JSON (at byte 12)", 4},
        // The management server's sign-in comes right after az's; its failure goes to the plain logger.
        {"vrx server refuses connections", "deploy-vrx", 0, None, {}, true, 1, "err", "",
         "request timeout: an empty response is received ", 1},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string>& rows =
            c.command == "deploy-app" ? DeployAppRows : c.command == "deploy-azure" ? DeployAzureRows : DeployVrxRows;
        std::vector<FakeAzStep> steps;
        for (const std::string& out : rows) steps.push_back({std::nullopt, out, "", 0});
        if (c.azRow != 0 && c.how != Unstartable) {
            FakeAzStep& failing = steps[c.azRow - 1];
            switch (c.how) {
                case ErrorText: failing = {std::nullopt, "", Refused, 1}; break;
                case Silent: failing = {std::nullopt, "", "", 3}; break;
                case DeprecatedExit0: failing.err = Deprecated; break;
                case DeprecatedFailed: failing = {std::nullopt, "", Deprecated, 1}; break;
                case LongErrorText: failing = {std::nullopt, "", LongError, 1}; break;
                default: break;
            }
        }
        FakeAzScenario scenario(steps);
        FakeVrxServer server;
        scriptServer(server, c.http);
        writeConfig(c.serverGone ? closedPort() : server.Server().Port());

        testing::RunRequest request;
        request.program = c.command == "deploy-azure" ? testing::FastQuendaBinary() : testing::QuendaBinary();
        request.args = {c.command};
        request.clearEnvironment = true;
        for (const auto& [name, value] : scenario.Environment()) request.env[name] = value;
        if (c.how == Unstartable) request.env["PATH"] = "/nonexistent";
        request.env["HOME"] = home.Path().string();
        request.env["TMPDIR"] = work.Path().string();
        testing::RunResult result = RunBinary(request);

        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        const auto calls = scenario.Calls();
        EXPECT_EQ(calls.size(), c.azCalls) << result.out << result.err;
        std::string want = c.message;
        if (const auto at = want.find("{command}"); at != std::string::npos && !calls.empty()) {
            std::string line = "az";
            for (const auto& arg : calls.back().args) line += " " + arg;
            want.replace(at, 9, line);
        }
        if (c.stream == "out") {
            const std::string last = lastLine(result.out);
            if (c.level.empty()) {
                // No error line at the end of a run that went through.
                EXPECT_EQ(last.find("\"level\":\"error\""), std::string::npos) << last;
                EXPECT_EQ(last.find("\"level\":\"fatal\""), std::string::npos) << last;
            } else {
                const nlohmann::json line = nlohmann::json::parse(last, nullptr, false);
                ASSERT_TRUE(line.is_object()) << result.out;
                EXPECT_EQ(line.value("level", ""), c.level);
                EXPECT_EQ(line.value("msg", ""), want);
            }
        } else {
            const std::string last = lastLine(result.err);
            // The plain logger's line: date and time, then the message.
            ASSERT_GT(last.size(), 20u) << result.err;
            EXPECT_EQ(last.substr(20), want);
        }
        for (const std::string& secret : {Password, PfxPassword, Key}) {
            EXPECT_EQ(result.out.find(secret), std::string::npos);
            EXPECT_EQ(result.err.find(secret), std::string::npos);
        }
        EXPECT_EQ(testing::RunFilesLeftIn({work.Path(), home.Path()}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace failure_sweep_e2e
}  // namespace quenda
