// The failure sweep: one table shape, one row a case. Each case makes one step of one
// subcommand fail in one way (an az row through the scripted fake az, an openssl step through a
// fake openssl, an exchange with the fake management server or its Microsoft Graph stand-in)
// and states the last line the run writes, on which stream, the error lines before it, and the
// exit status. Every case also checks that no file of the run is left and no secret was shown.

#include "support/binaries/build_paths.hpp"
#include "support/fakes/fake_az.hpp"
#include "support/fakes/fake_vrx_server.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/run_files.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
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
using vrx::testing::Reply;

const std::string Password = testing::SampleValue("AZURE_ADMIN_LOGIN_PASSWORD");
const std::string PfxPassword = testing::SampleValue("PFX_CERTIFICATE_PASSWORD");
const std::string Key = testing::SampleValue("VRX.KEY");
const std::string Group = testing::SampleValue("RESOURCE_GROUP");
const std::string Domain = testing::SampleValue("DOMAIN_NAME");
const std::string DomainId = "/subscriptions/s-1/resourceGroups/rg-vrx/providers/Microsoft.AAD/domainServices/aadds";
const std::string Succeeded = "[\n  {\n    \"provisioningState\": \"Succeeded\"\n  }\n]\n";
const std::string Refused = "ERROR: refused\n";
const std::string Deprecated = "WARNING: this command is deprecated\n";
// Longer than the two ends of error output that quenda keeps.
const std::string LongError = "BEGIN" + std::string(300'000, 'e') + "END";
// Far more than a pipe holds, on both streams of one az row.
constexpr std::size_t HugeBytes = 2 << 20;

[[nodiscard]] std::string hugeLines(const std::string& line) {
    std::string text;
    text.reserve(HugeBytes + line.size());
    while (text.size() < HugeBytes) text += line;
    return text;
}

// What each az row of a successful run prints, per subcommand.
const std::vector<std::string> DeployAppRows = {"[]\n", "{\"objectId\": \"app-1\"}\n", "app-1\n", "{}\n", "sp-1\n", "{}\n"};
// Without groups: sign-in, group list (the group exists), the deployment's start, one poll,
// the user look-up, the member add, the sign-out.
const std::vector<std::string> DeployAzureRows = {"[]\n", Group + "\n", "", Succeeded, "user-1\n", "{}\n", ""};
const std::vector<std::string> DeployVrxRows = {"[]\n", DomainId + "\n", "20.1.2.3\n", "Ada Admin\n", ""};
// With groups: sign-in, the Graph token, the service principal's two ids (then the two Graph
// exchanges), the application's id and update, the tag's id look-up and tag, the group list,
// the nine role groups, then the rows of a run without groups from the deployment's start.
const std::vector<std::string> DeployAzureGroupsRows = {
    "[]\n", "graph-token\n", "sp-1\n", "scim-1\n", "app-1\n", "{}\n", "sp-1\n", "{}\n", Group + "\n",
    "{}\n", "{}\n", "{}\n", "{}\n", "{}\n", "{}\n", "{}\n", "{}\n", "{}\n",
    "", Succeeded, "user-1\n", "{}\n", ""};
const std::string JobPath = "/beta/servicePrincipals/sp-1/synchronization/jobs";
// The job's id as Graph answers it, tenant and all; the fixed form only for an answer without one.
const std::string JobId = "scim.7928d5b574424e2c9ba5d9c4f0f7cb33.sp-1";
const std::string SchemaPath = JobPath + "/" + JobId + "/schema";
const std::string FallbackSchemaPath = JobPath + "/scim.7868462e3eae47bb9d58896e03ce6c43.scim-1/schema";
const std::string Deployed =
    "The Deployment for azure AD DS(" + Domain +
    ") is started this process can take up to 30 minutes.\n You can use azure portal to monitor this process";
const std::string UserDomainCreated =
    "An external Users Authentication directory server with name '" + Domain + "' is been created";
const std::string SetCookie = "sid=abc; Path=/";

enum class AzFailure {
    None,
    ErrorText,         // exit 1 with an error text
    Silent,            // exit 3 and nothing on standard error
    DeprecatedExit0,   // a deprecation warning, exit 0: the row counts as done
    DeprecatedFailed,  // a deprecation warning, exit 1
    LongErrorText,     // exit 1 with far more error text than is kept
    HugeStreams,       // megabytes of lines before its output, and of warnings after a deprecation notice, exit 0
    HugeErrorText,     // exit 1 with megabytes of error text
    Unstartable,       // no az on PATH at all
};

enum class OpensslFailure {
    None,
    ErrorText,      // exit 1 with an error text, before reading its input
    Killed,         // ended by SIGKILL
    WritesNothing,  // exit 0 without writing its output
    Unstartable,    // no openssl on PATH
};

struct HttpFailure {
    std::string method;
    std::string path;
    Answer answer;
};

struct Case {
    std::string name = {};
    std::string command = {};
    std::size_t azRow = 0;  // counted from 1; 0: every row succeeds
    AzFailure how = AzFailure::None;
    std::optional<HttpFailure> http = std::nullopt;
    bool serverGone = false;  // VRX.PORT and GRAPH_BASE_ADDRESS name a port nobody listens on
    // Expected: exit status, the stream of the last line ("out": main logger as JSON, "err":
    // plain logger, "raw": standard output's last line as it is), its level (main logger only)
    // and its message. "{command}" in a message stands for "az" and the failed row's arguments,
    // "{server}" for the fake server's address; a message ending in "*" is a prefix.
    int exitCode = 0;
    std::string stream = {};
    std::string level = {};
    std::string message = {};
    std::size_t azCalls = 0;  // how many az rows ran
    // The messages of the main logger's error and fatal lines before the last line, in order.
    std::vector<std::string> earlier = {};
    std::size_t opensslStep = 0;  // counted from 1; 0: every step succeeds
    OpensslFailure openssl = OpensslFailure::None;
    std::size_t configBytes = 0;  // the configuration file grows to about this size with unused keys
};

// An answer that declares its whole body and breaks off after `keep` bytes of it.
[[nodiscard]] Answer dropped(int status, std::string body, std::size_t keep,
                             std::vector<std::pair<std::string, std::string>> headers = {}) {
    return Answer{status, std::move(body), std::move(headers), keep};
}

// A list answer of about 20 MB whose one element named `name` comes last.
[[nodiscard]] const std::string& largeList(const std::string& name, const std::string& href) {
    static std::map<std::string, std::string> made;
    std::string& body = made[name];
    if (body.empty()) {
        const std::string note(1000, 'n');
        body = R"({"result":[)";
        for (int i = 0; i < 20'000; ++i) {
            body += R"({"name":"filler )" + std::to_string(i) + R"(","href":"/x/)" + std::to_string(i) +
                    R"(","note":")" + note + "\"},";
        }
        body += R"({"name":")" + name + R"(","href":")" + href + R"("}]})";
    }
    return body;
}

[[nodiscard]] std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

[[nodiscard]] bool matches(const std::string& want, const std::string& got) {
    if (!want.empty() && want.back() == '*') return got.starts_with(want.substr(0, want.size() - 1));
    return got == want;
}

[[nodiscard]] std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What quenda keeps of a long error output: its two ends and how much fell between.
[[nodiscard]] std::string kept(const std::string& error) {
    constexpr std::size_t Kept = 64 * 1024;
    return error.substr(0, Kept) + "\n[... " + std::to_string(error.size() - 2 * Kept) + " bytes left out ...]\n" +
           error.substr(error.size() - Kept);
}
[[nodiscard]] std::string longErrorKept() { return kept(LongError); }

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

[[nodiscard]] std::string lastLine(const std::string& text) {
    if (text.empty()) return {};
    const std::size_t end = text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// The messages of the JSON error and fatal lines of a main logger's output.
[[nodiscard]] std::vector<std::string> errorMessages(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        if (!parsed.is_object()) continue;
        const std::string level = parsed.value("level", "");
        if (level == "error" || level == "fatal") found.push_back(parsed.value("msg", ""));
    }
    return found;
}

class FailureSweepTest : public ::testing::Test {
protected:
    void scriptServer(FakeVrxServer& server, const std::optional<HttpFailure>& failure) {
        server.ScriptDirectorySetup();
        // The server stands in for Microsoft Graph too.
        server.Script("POST", JobPath, Answer{201, R"({"id":")" + JobId + R"("})", {}});
        server.Script("PUT", SchemaPath, Answer{204, "", {}});
        server.Script("PUT", FallbackSchemaPath, Answer{204, "", {}});
        if (failure) {
            Answer answer = failure->answer;
            replaceAll(answer.body, "{server}", server.Url(""));
            server.Script(failure->method, failure->path, std::move(answer));
        }
    }

    void writeConfig(int port, std::size_t bytes) {
        testing::ConfigValues config = testing::SampleConfig({
            {"PARAMETERS_PATH", work.Path().string()},
            {"PFX_CERTIFICATE_EXPIRY_DAYS", 30},
            {"LOGGER_JSON_FORMAT", true},
            {"SCIM_TEMPLATE", home.Write("scim.json", R"({"id": "APP_SP_ID", "scim": "APP_SP_SCIM_IP"})").string()},
            {"GRAPH_BASE_ADDRESS", "http://127.0.0.1:" + std::to_string(port)},
            {"VRX.PORT", std::to_string(port)},
        });
        for (std::size_t i = 0; i * 100 < bytes; ++i) {
            config["UNUSED_" + std::to_string(i)] = fmt::format("{:0>80}", i);
        }
        home.Write("deployment.json", testing::ConfigJsonText(config));
    }

    // An openssl that logs its arguments, fails at step `failAt` (counted from 1) as `how` says,
    // and otherwise stands in for the real one just far enough: it refuses an empty key or
    // certificate as input, as the real one does, and encodes whatever file it is given.
    void installOpenssl(std::size_t failAt, OpensslFailure how) {
        std::string failure;
        switch (how) {
            case OpensslFailure::ErrorText: failure = "echo 'unable to load key' >&2; exit 1"; break;
            case OpensslFailure::Killed: failure = "kill -KILL $$"; break;
            case OpensslFailure::WritesNothing: failure = "exit 0"; break;
            default: failure = "true"; break;
        }
        const std::string dir = bin.Path().string();
        const std::filesystem::path script =
            bin.Write("openssl",
                      "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" >> '" + dir + "/openssl.log'\n"
                      "n=$(( $(/usr/bin/cat '" + dir + "/count' 2>/dev/null || echo 0) + 1 ))\n"
                      "echo $n > '" + dir + "/count'\n"
                      "if [ $n = " + std::to_string(failAt) + " ]; then " + failure + "; fi\n"
                      "cmd=$1; out=; in=\n"
                      "while [ $# -gt 0 ]; do\n"
                      "  case $1 in -out) out=$2; shift;; -in|-inkey|-key) in=\"$in $2\"; shift;; esac\n"
                      "  shift\n"
                      "done\n"
                      "case $cmd in\n"
                      "  req|pkcs12) for f in $in; do [ -s \"$f\" ] || { echo \"cannot read $f\" >&2; exit 1; }; done;;\n"
                      "esac\n"
                      "case $cmd in\n"
                      "  genrsa) printf 'KEY\\n';;\n"
                      "  req) printf 'CERTIFICATE\\n' > \"$out\";;\n"
                      "  pkcs12) /usr/bin/cat > /dev/null; printf 'PFX of the run\\n' > \"$out\";;\n"
                      "  base64) /usr/bin/base64 $in > \"$out\";;\n"
                      "esac\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    void check(const Case& c) {
        using enum AzFailure;
        std::vector<std::string> command = words(c.command);
        const bool groups = command.size() > 1;
        const bool cert = command[0] == "generate-ssl-cert";
        const std::vector<std::string> noRows;
        const std::vector<std::string>& rows = cert                        ? noRows
                                               : command[0] == "deploy-app" ? DeployAppRows
                                               : command[0] == "deploy-vrx" ? DeployVrxRows
                                               : groups                     ? DeployAzureGroupsRows
                                                                            : DeployAzureRows;
        std::vector<FakeAzStep> steps;
        for (const std::string& out : rows) steps.push_back({std::nullopt, out, "", 0});
        if (c.azRow != 0 && c.how != Unstartable) {
            FakeAzStep& failing = steps.at(c.azRow - 1);
            switch (c.how) {
                case ErrorText: failing = {std::nullopt, "", Refused, 1}; break;
                case Silent: failing = {std::nullopt, "", "", 3}; break;
                case DeprecatedExit0: failing.err = Deprecated; break;
                case DeprecatedFailed: failing = {std::nullopt, "", Deprecated, 1}; break;
                case LongErrorText: failing = {std::nullopt, "", LongError, 1}; break;
                case HugeStreams:
                    failing.out = hugeLines("rg-other-group\n") + failing.out;
                    failing.err = Deprecated + hugeLines("WARNING: more to say\n");
                    break;
                case HugeErrorText: failing = {std::nullopt, "", hugeLines("ERROR: much to say\n"), 1}; break;
                default: break;
            }
        }
        FakeAzScenario scenario(steps);
        FakeVrxServer server;
        scriptServer(server, c.http);
        const int port = c.serverGone ? closedPort() : server.Server().Port();
        writeConfig(port, c.configBytes);
        const std::string serverUrl = "http://127.0.0.1:" + std::to_string(port);

        testing::RunRequest request;
        request.program = command[0] == "deploy-azure" ? testing::FastQuendaBinary() : testing::QuendaBinary();
        request.args = command;
        request.clearEnvironment = true;
        for (const auto& [name, value] : scenario.Environment()) request.env[name] = value;
        if (c.how == Unstartable) request.env["PATH"] = "/nonexistent";
        if (cert) {
            if (c.openssl == OpensslFailure::Unstartable) {
                request.env["PATH"] = "/nonexistent";
            } else {
                installOpenssl(c.opensslStep, c.openssl);
                request.env["PATH"] = bin.Path().string();
            }
        }
        request.env["HOME"] = home.Path().string();
        request.env["TMPDIR"] = work.Path().string();
        testing::RunResult result = RunBinary(request);

        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        const auto calls = scenario.Calls();
        EXPECT_EQ(calls.size(), c.azCalls) << result.out << result.err;
        auto expand = [&](std::string text) {
            if (c.azRow != 0 && c.azRow <= calls.size()) {
                std::string line = "az";
                for (const auto& arg : calls[c.azRow - 1].args) line += " " + arg;
                replaceAll(text, "{command}", line);
            }
            replaceAll(text, "{server}", serverUrl);
            return text;
        };
        const std::string want = expand(c.message);
        std::vector<std::string> errors = errorMessages(result.out);
        if (c.stream == "out") {
            const std::string last = lastLine(result.out);
            if (c.level.empty()) {
                // No error line at the end of a run that went through.
                EXPECT_EQ(last.find("\"level\":\"error\""), std::string::npos) << last;
                EXPECT_EQ(last.find("\"level\":\"fatal\""), std::string::npos) << last;
            } else {
                const nlohmann::json line = nlohmann::json::parse(last, nullptr, false);
                ASSERT_TRUE(line.is_object()) << result.out.substr(0, 4000);
                EXPECT_EQ(line.value("level", ""), c.level);
                EXPECT_TRUE(matches(want, line.value("msg", ""))) << line.value("msg", "").substr(0, 4000);
                if (c.level != "info" && !errors.empty()) errors.pop_back();
            }
        } else if (c.stream == "raw") {
            EXPECT_TRUE(matches(want, lastLine(result.out))) << result.out;
            EXPECT_TRUE(result.out.ends_with("\n")) << result.out;
        } else {
            const std::string last = lastLine(result.err);
            // The plain logger's line: date and time, then the message.
            ASSERT_GT(last.size(), 20u) << result.err;
            EXPECT_TRUE(matches(want, last.substr(20))) << last;
        }
        EXPECT_EQ(errors.size(), c.earlier.size()) << result.out.substr(0, 4000);
        for (std::size_t i = 0; i < std::min(errors.size(), c.earlier.size()); ++i) {
            EXPECT_TRUE(matches(expand(c.earlier[i]), errors[i])) << errors[i];
        }
        for (const std::string& secret : {Password, PfxPassword, Key}) {
            EXPECT_EQ(result.out.find(secret), std::string::npos);
            EXPECT_EQ(result.err.find(secret), std::string::npos);
        }
        EXPECT_EQ(testing::RunFilesLeftIn({work.Path(), home.Path()}), std::vector<std::string>{});
        if (cert && c.openssl != OpensslFailure::Unstartable) {
            // The working directory lies under /tmp, which other runs share: look only for the
            // paths this run handed to openssl.
            const std::string log = readAll(bin.Path() / "openssl.log");
            EXPECT_EQ(log.find(PfxPassword), std::string::npos);
            std::istringstream in(log);
            std::size_t seen = 0;
            for (std::string line; std::getline(in, line);) {
                if (line.find("/azure_vrx_") == std::string::npos) continue;
                ++seen;
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(line))) << line;
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(line).parent_path())) << line;
            }
            EXPECT_GT(seen, 0u) << log;
            std::filesystem::remove(bin.Path() / "openssl.log");
            std::filesystem::remove(bin.Path() / "count");
        }
    }

    testing::TempDir home;
    testing::TempDir work;  // TMPDIR and PARAMETERS_PATH
    testing::TempDir bin;   // the fake openssl
};

TEST_F(FailureSweepTest, DeployAppEachRowFailingEndsAsStated) {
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

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

TEST_F(FailureSweepTest, DeployAzureEachStepFailingEndsAsStated) {
    using enum AzFailure;
    const Case cases[] = {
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

    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// With groups, the SCIM set-up, the tag and the role groups come first.
TEST_F(FailureSweepTest, DeployAzureWithGroupsEachStepFailingEndsAsStated) {
    using enum AzFailure;
    const Case cases[] = {
        {.name = "groups: every step succeeds", .command = "deploy-azure --create-groups", .exitCode = 0,
         .stream = "out", .level = "info", .message = Deployed, .azCalls = 23},
        {.name = "groups: token refused", .command = "deploy-azure --create-groups", .azRow = 2, .how = ErrorText,
         .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "failed in getting an access token for Graph API: " + Refused, .azCalls = 2},
        {.name = "groups: sp id silent", .command = "deploy-azure --create-groups", .azRow = 3, .how = Silent,
         .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "failed in executing the azure command: {command}", .azCalls = 3},
        {.name = "groups: scim id refused", .command = "deploy-azure --create-groups", .azRow = 4, .how = ErrorText,
         .exitCode = 1, .stream = "out", .level = "fatal", .message = Refused, .azCalls = 4},
        {.name = "groups: job answers 500", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"POST", JobPath, Reply(500, R"({"error":{"code":"InternalServerError"}})")},
         .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "got unexpected http status code: 500 for creating a provision job", .azCalls = 4},
        // A creation answers 201; 200 or 204 there is no success.
        {.name = "groups: job answers 200", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"POST", JobPath, Reply(200, "{}")}, .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "got unexpected http status code: 200 for creating a provision job", .azCalls = 4},
        {.name = "groups: job answers 204", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"POST", JobPath, Reply(204, "")}, .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "got unexpected http status code: 204 for creating a provision job", .azCalls = 4},
        // A malformed or empty body of a 201 is no failure: the schema goes to the job id of old.
        {.name = "groups: job malformed body", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"POST", JobPath, Reply(201, "{\"id\":")}, .exitCode = 0, .stream = "out",
         .level = "info", .message = Deployed, .azCalls = 23},
        // A 201 whose body breaks off is no success either.
        {.name = "groups: job dropped mid-body", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"POST", JobPath, dropped(201, R"({"id":"scim.job-1"})", 5)}, .exitCode = 1,
         .stream = "out", .level = "fatal",
         .message = "POST \"{server}" + JobPath + "\": transfer closed with 14 bytes remaining to read",
         .azCalls = 4},
        {.name = "groups: Graph refuses connections", .command = "deploy-azure --create-groups", .serverGone = true,
         .exitCode = 1, .stream = "out", .level = "fatal", .message = "POST \"{server}" + JobPath + "\": *",
         .azCalls = 4},
        {.name = "groups: schema answers 500", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"PUT", SchemaPath, Reply(500, "")}, .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "got unexpected http status code: 500 for deploying app SCIM schmea", .azCalls = 4},
        // The upload answers 204; 200 or 201 there is no success.
        {.name = "groups: schema answers 200", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"PUT", SchemaPath, Reply(200, "{}")}, .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "got unexpected http status code: 200 for deploying app SCIM schmea", .azCalls = 4},
        {.name = "groups: schema answers 201", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"PUT", SchemaPath, Reply(201, "{}")}, .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "got unexpected http status code: 201 for deploying app SCIM schmea", .azCalls = 4},
        {.name = "groups: schema dropped mid-body", .command = "deploy-azure --create-groups",
         .http = HttpFailure{"PUT", SchemaPath, dropped(500, "{\"error\":\"busy\"}", 3)}, .exitCode = 1,
         .stream = "out", .level = "fatal",
         .message = "PUT \"{server}" + SchemaPath + "\": transfer closed with 13 bytes remaining to read",
         .azCalls = 4},
        {.name = "groups: app id refused", .command = "deploy-azure --create-groups", .azRow = 5, .how = ErrorText,
         .exitCode = 1, .stream = "out", .level = "fatal", .message = Refused, .azCalls = 5},
        {.name = "groups: app update refused", .command = "deploy-azure --create-groups", .azRow = 6,
         .how = ErrorText, .exitCode = 1, .stream = "out", .level = "fatal", .message = Refused, .azCalls = 6},
        // The tag's failure hides its cause.
        {.name = "groups: tag's sp id refused", .command = "deploy-azure --create-groups", .azRow = 7,
         .how = ErrorText, .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "failed in adding a tag to sp", .azCalls = 7},
        {.name = "groups: tag refused", .command = "deploy-azure --create-groups", .azRow = 8, .how = ErrorText,
         .exitCode = 1, .stream = "out", .level = "fatal", .message = "failed in adding a tag to sp", .azCalls = 8},
        {.name = "groups: group list refused", .command = "deploy-azure --create-groups", .azRow = 9,
         .how = ErrorText, .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "failed in reading all exists resource groups: " + Refused, .azCalls = 9},
        // A role group that fails is logged; the others and the deployment go on.
        {.name = "groups: first group refused", .command = "deploy-azure --create-groups", .azRow = 10,
         .how = ErrorText, .exitCode = 0, .stream = "out", .level = "info", .message = Deployed, .azCalls = 23,
         .earlier = {"failed in creating group: Operator: " + Refused}},
        {.name = "groups: third group deprecated and failed", .command = "deploy-azure --create-groups", .azRow = 12,
         .how = DeprecatedFailed, .exitCode = 0, .stream = "out", .level = "info", .message = Deployed,
         .azCalls = 23, .earlier = {"failed in creating group: Reports Manager: " + Deprecated}},
        {.name = "groups: last group silent", .command = "deploy-azure --create-groups", .azRow = 18, .how = Silent,
         .exitCode = 0, .stream = "out", .level = "info", .message = Deployed, .azCalls = 23,
         .earlier = {"failed in creating group: Logs Viewer: failed in executing the azure command: {command}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

TEST_F(FailureSweepTest, DeployVrxAzRowsAndSignInFailingEndAsStated) {
    using enum AzFailure;
    const Case cases[] = {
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

        // Each exchange with the management server in turn. The sign-in, the entry points and
        // the sign-out report on the plain logger; the lists and creations on the main logger.
        {.name = "vrx every exchange succeeds", .command = "deploy-vrx", .exitCode = 0, .stream = "out",
         .level = "info", .message = UserDomainCreated, .azCalls = 5},
        {.name = "vrx sign-in dropped mid-body", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/6.7/login", dropped(200, "{\"session\":1}", 4, {{"Set-Cookie", SetCookie}})},
         .exitCode = 1, .stream = "err", .message = "request timeout: an empty response is received ", .azCalls = 1},
        {.name = "vrx sign-in answers 500", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/6.7/login", Reply(500, "server broke")}, .exitCode = 1, .stream = "err",
         .message = "unexpected http status 500 received", .azCalls = 1},
        // The sign-in answers 200; a 201 with its cookie is no success.
        {.name = "vrx sign-in answers 201", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/6.7/login", Answer{201, "{}", {{"Set-Cookie", SetCookie}}}}, .exitCode = 1,
         .stream = "err", .message = "unexpected http status 201 received", .azCalls = 1},
        {.name = "vrx sign-in without cookie", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/6.7/login", Reply(200, "")}, .exitCode = 1, .stream = "err",
         .message = "login response does not contain any cookies", .azCalls = 1},
        // The sign-in's body is never read: malformed or huge, the cookie is what counts.
        {.name = "vrx sign-in malformed body", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/6.7/login", Answer{200, "<html>", {{"Set-Cookie", SetCookie}}}},
         .exitCode = 0, .stream = "out", .level = "info", .message = UserDomainCreated, .azCalls = 5},
        {.name = "vrx sign-in large body", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/6.7/login", Answer{200, std::string(4 << 20, 'x'), {{"Set-Cookie", SetCookie}}}},
         .exitCode = 0, .stream = "out", .level = "info", .message = UserDomainCreated, .azCalls = 5},
        {.name = "vrx entry points dropped mid-body", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/6.7/api", dropped(200, R"({"entry_point":[]})", 6)}, .exitCode = 1,
         .stream = "err", .message = "Failed in loading EntryPoints", .azCalls = 1},
        {.name = "vrx entry points answer 500", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/6.7/api", Reply(500, R"({"entry_point":[]})")}, .exitCode = 1,
         .stream = "err", .message = "Failed in loading EntryPoints", .azCalls = 1},
        {.name = "vrx entry points answer 201", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/6.7/api", Reply(201, R"({"entry_point":[]})")}, .exitCode = 1,
         .stream = "err", .message = "Failed in loading EntryPoints", .azCalls = 1},
        {.name = "vrx entry points malformed", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/6.7/api", Reply(200, R"({"entry_point":[{"rel":)")}, .exitCode = 1,
         .stream = "err", .message = "Failed in loading EntryPoints", .azCalls = 1},
        {.name = "vrx entry points empty", .command = "deploy-vrx", .http = HttpFailure{"GET", "/6.7/api", Reply(200, "")},
         .exitCode = 1, .stream = "err", .message = "Failed in loading EntryPoints", .azCalls = 1},
        // A document without the entry points leaves the lists' address empty; the first list
        // is read before the display name is asked for.
        {.name = "vrx entry points missing", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/6.7/api", Reply(200, R"({"entry_point":null})")}, .exitCode = 1,
         .stream = "out", .level = "fatal", .message = "the request address has no scheme", .azCalls = 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// After the sign-in: the lists, the two creations and the sign-out, each exchange in turn.
TEST_F(FailureSweepTest, DeployVrxEachExchangeAfterTheSignInFailingEndsAsStated) {
    const Case cases[] = {
        {.name = "vrx directory server dropped mid-body", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/rest/active_directory_server", dropped(201, R"({"key":7})", 2)},
         .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "POST \"{server}/rest/active_directory_server\": transfer closed with 7 bytes remaining to read",
         .azCalls = 4},
        {.name = "vrx directory server answers 204", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/rest/active_directory_server", Reply(204, "")}, .exitCode = 1, .stream = "out",
         .level = "fatal", .message = "", .azCalls = 4},
        // Only the status of a creation counts.
        {.name = "vrx directory server malformed body", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/rest/active_directory_server", Reply(201, "{\"key\":")}, .exitCode = 0,
         .stream = "out", .level = "info", .message = UserDomainCreated, .azCalls = 5},
        {.name = "vrx authentication list dropped mid-body", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/authentication_service", dropped(200, R"({"result":[]})", 3)},
         .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "GET \"{server}/rest/authentication_service\": transfer closed with 10 bytes remaining to read",
         .azCalls = 4},
        // A list's status is not looked at: its body decides.
        {.name = "vrx authentication list answers 500 with the list", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/authentication_service",
                             Reply(500, R"({"result":[{"name":"LDAP Authentication","href":"/auth/2"}]})")},
         .exitCode = 0, .stream = "out", .level = "info", .message = UserDomainCreated, .azCalls = 5},
        {.name = "vrx authentication list answers 500 with text", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/authentication_service", Reply(500, "server broke")}, .exitCode = 1,
         .stream = "out", .level = "fatal", .message = "the answer is not well-formed JSON (at byte 1)", .azCalls = 4},
        {.name = "vrx authentication list empty", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/authentication_service", Reply(200, "")}, .exitCode = 1, .stream = "out",
         .level = "fatal", .message = "the answer is empty where JSON was expected", .azCalls = 4},
        {.name = "vrx authentication list without the service", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/authentication_service", Reply(200, R"({"result":[]})")}, .exitCode = 1,
         .stream = "out", .level = "fatal", .message = "no LDAP service found", .azCalls = 4},
        {.name = "vrx authentication list very large", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/authentication_service",
                             Reply(200, largeList("LDAP Authentication", "/auth/2"))},
         .exitCode = 0, .stream = "out", .level = "info", .message = UserDomainCreated, .azCalls = 5},
        {.name = "vrx directory list dropped mid-body", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/active_directory_server", dropped(200, R"({"result":[]})", 12)},
         .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "GET \"{server}/rest/active_directory_server\": transfer closed with 1 bytes remaining to read",
         .azCalls = 3},
        // The entry listed from the start is the one a first run made: used as it is, so the
        // display name is not asked for.
        {.name = "vrx directory list answers 201", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/active_directory_server",
                             Reply(201, R"({"result":[{"name":"aadds.example.org",)"
                                        R"("href":"{server}/rest/active_directory_server/7"}]})")},
         .exitCode = 0, .stream = "out", .level = "info", .message = UserDomainCreated, .azCalls = 4},
        {.name = "vrx directory list malformed", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/active_directory_server", Reply(200, R"({"result":[{"name":7}]})")},
         .exitCode = 1, .stream = "out", .level = "fatal", .message = "cannot decode the list answer: *", .azCalls = 3},
        {.name = "vrx directory list empty", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/active_directory_server", Reply(200, "")}, .exitCode = 1, .stream = "out",
         .level = "fatal", .message = "the answer is empty where JSON was expected", .azCalls = 3},
        {.name = "vrx directory list without the entry", .command = "deploy-vrx",
         .http = HttpFailure{"GET", "/rest/active_directory_server", Reply(200, R"({"result":null})")}, .exitCode = 1,
         .stream = "out", .level = "fatal", .message = "no LDAP Domain found", .azCalls = 4},
        {.name = "vrx user domain dropped mid-body", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/rest/external_ldap_user_domain", dropped(201, R"({"key":9})", 0)},
         .exitCode = 1, .stream = "out", .level = "fatal",
         .message = "POST \"{server}/rest/external_ldap_user_domain\": transfer closed with 9 bytes remaining to read",
         .azCalls = 4},
        {.name = "vrx user domain answers 500", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/rest/external_ldap_user_domain", Reply(500, R"({"message":"broke"})")},
         .exitCode = 1, .stream = "out", .level = "fatal", .message = R"({"message":"broke"})", .azCalls = 4},
        {.name = "vrx user domain answers 204", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/rest/external_ldap_user_domain", Reply(204, "")}, .exitCode = 1,
         .stream = "out", .level = "fatal", .message = "", .azCalls = 4},
        {.name = "vrx user domain empty body", .command = "deploy-vrx",
         .http = HttpFailure{"POST", "/rest/external_ldap_user_domain", Reply(201, "")}, .exitCode = 0,
         .stream = "out", .level = "info", .message = UserDomainCreated, .azCalls = 5},
        {.name = "vrx sign-out dropped mid-body", .command = "deploy-vrx",
         .http = HttpFailure{"PUT", "/rest/logout", dropped(200, "{\"bye\":1}", 1)}, .exitCode = 1, .stream = "err",
         .message = "PUT \"{server}/rest/logout\": transfer closed with 8 bytes remaining to read", .azCalls = 5},
        // The sign-out answers 204; any other status leaves the session open, and is no failure.
        {.name = "vrx sign-out answers 500", .command = "deploy-vrx",
         .http = HttpFailure{"PUT", "/rest/logout", Reply(500, "server broke")}, .exitCode = 0, .stream = "out",
         .level = "info", .message = UserDomainCreated, .azCalls = 5},
        {.name = "vrx sign-out answers 200", .command = "deploy-vrx",
         .http = HttpFailure{"PUT", "/rest/logout", Reply(200, "{}")}, .exitCode = 0, .stream = "out",
         .level = "info", .message = UserDomainCreated, .azCalls = 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// Megabytes where kilobytes are usual: nothing is lost, nothing blocks, the kept error output
// stays capped. How time and memory grow with the data is measured under bench/.
TEST_F(FailureSweepTest, LargeStreamsAnswersAndConfigurationFilesAreHandledWhole) {
    using enum AzFailure;
    const Case cases[] = {
        // The group is named last, after megabytes of others, while az also fills its error pipe.
        {.name = "group list of megabytes on both streams", .command = "deploy-azure", .azRow = 2,
         .how = HugeStreams, .exitCode = 0, .stream = "out", .level = "info", .message = Deployed, .azCalls = 7},
        {.name = "deployment start with megabytes of errors", .command = "deploy-azure", .azRow = 3,
         .how = HugeErrorText, .exitCode = 1, .stream = "out", .level = "fatal",
         .message = kept(hugeLines("ERROR: much to say\n")), .azCalls = 3},
        {.name = "configuration file of 15 MB", .command = "deploy-vrx", .exitCode = 0, .stream = "out",
         .level = "info", .message = UserDomainCreated, .azCalls = 5, .configBytes = 15 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

TEST_F(FailureSweepTest, GenerateSslCertEachOpensslStepFailingEndsAsStated) {
    using enum OpensslFailure;
    // Every failed step is logged and the next one runs with what the earlier left; the output
    // line is empty when no certificate came out.
    const Case cases[] = {
        {.name = "cert every step succeeds", .command = "generate-ssl-cert", .exitCode = 0, .stream = "raw",
         .message = "UEZYIG9mIHRoZSBydW4K", .azCalls = 0},
        {.name = "cert key fails", .command = "generate-ssl-cert", .exitCode = 1, .stream = "raw", .message = "",
         .azCalls = 0,
         .earlier = {"failed in creating private key: exit status 1", "failed in creating public key: exit status 1",
                     "failed in generating PFX: exit status 1"},
         .opensslStep = 1, .openssl = ErrorText},
        {.name = "cert certificate fails", .command = "generate-ssl-cert", .exitCode = 1, .stream = "raw",
         .message = "", .azCalls = 0,
         .earlier = {"failed in creating public key: exit status 1", "failed in generating PFX: exit status 1"},
         .opensslStep = 2, .openssl = ErrorText},
        // openssl fails before it reads the password meant for it.
        {.name = "cert PFX fails", .command = "generate-ssl-cert", .exitCode = 1, .stream = "raw", .message = "",
         .azCalls = 0, .earlier = {"failed in generating PFX: exit status 1"}, .opensslStep = 3, .openssl = ErrorText},
        {.name = "cert base64 fails", .command = "generate-ssl-cert", .exitCode = 1, .stream = "raw", .message = "",
         .azCalls = 0, .earlier = {"failed in converting to base64: exit status 1"}, .opensslStep = 4,
         .openssl = ErrorText},
        {.name = "cert PFX killed", .command = "generate-ssl-cert", .exitCode = 1, .stream = "raw", .message = "",
         .azCalls = 0, .earlier = {"failed in generating PFX: signal: killed"}, .opensslStep = 3, .openssl = Killed},
        // Exit status 0 with nothing written is no PFX and no base64 text.
        {.name = "cert PFX written empty", .command = "generate-ssl-cert", .exitCode = 1, .stream = "raw",
         .message = "", .azCalls = 0, .earlier = {"failed in generating PFX: openssl wrote nothing to *"},
         .opensslStep = 3, .openssl = WritesNothing},
        {.name = "cert base64 written empty", .command = "generate-ssl-cert", .exitCode = 1, .stream = "raw",
         .message = "", .azCalls = 0, .earlier = {"failed in converting to base64: openssl wrote nothing to *"},
         .opensslStep = 4, .openssl = WritesNothing},
        {.name = "cert without openssl", .command = "generate-ssl-cert", .exitCode = 1, .stream = "raw", .message = "",
         .azCalls = 0,
         .earlier = {"failed in creating private key: cannot run \"openssl\": No such file or directory",
                     "failed in creating public key: cannot run \"openssl\": No such file or directory",
                     "failed in generating PFX: cannot run \"openssl\": No such file or directory",
                     "failed in converting to base64: cannot run \"openssl\": No such file or directory"},
         .opensslStep = 1, .openssl = Unstartable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

}  // namespace
}  // namespace failure_sweep_e2e
}  // namespace quenda
