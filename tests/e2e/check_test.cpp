// Black-box runs of `quenda check` with the sandbox's az, signed in beforehand: a set-up that
// passes, and one broken set-up a check, each caught by its own FAIL line, none of them printing
// a secret.

#include "e2e/unwritable_output.hpp"
#include "server/vrx_server.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace check_e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* Password = "e2e-pfx-pass \"q\"";
constexpr const char* Admin = "admin@sandbox.onmicrosoft.com";
constexpr const char* AccessKey = "e2e-vrx-access-key";

class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(openssl.Path() / "bin");
        fs::create_symlink("/usr/bin/openssl", openssl.Path() / "bin" / "openssl");
        testing::RunRequest login;
        login.program = testing::FakeToolsDir() + "/az";
        login.args = {"login", "-u", Admin, "-p", "pw", "--output", "none"};
        login.env = environment();
        login.clearEnvironment = true;
        ASSERT_EQ(testing::RunBinary(login).exitCode, 0);
    }

    [[nodiscard]] std::map<std::string, std::optional<std::string>> environment() const {
        return {{"HOME", home.Path().string()},
                {"PATH", testing::FakeToolsDir() + ":/usr/bin:/bin"},
                {"TMPDIR", tmp.Path().string()},
                {"QUENDA_SANDBOX_DIR", tenant.Path().string()},
                {"QUENDA_SANDBOX_DIALECT", "graph"}};
    }

    // A set-up as the demo's: the shipped templates, a PFX as generate-ssl-cert makes it.
    json goodConfig(const testing::PfxRecipe& recipe = withPassword({})) {
        return {
            {"DOMAIN_NAME", "aadds.example.com"},
            {"NGINX_PUBLIC_IP_ADDRESS", "203.0.113.9"},
            {"DEPLOYMENT_TEMPLATE", testing::SourceDir() + "/share/quenda/templates/aadds-ldaps.json"},
            {"SCIM_TEMPLATE", testing::SourceDir() + "/share/quenda/templates/scim-schema.json"},
            {"PFX_CERTIFICATE_BASE64", testing::MakeTestPfx(work.Path(), recipe)},
            {"PFX_CERTIFICATE_PASSWORD", recipe.password},
            {"PFX_CERTIFICATE_EXPIRY_DAYS", 365},
            {"AZURE_ADMIN_LOGIN_NAME", Admin},
            {"APP_NAME", "VRX Sandbox App"},
            {"AZ_CLI_DIALECT", "graph"},
            {"VRX", {{"IP_ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(server.Port())}, {"KEY", AccessKey}}},
            {"AZURE_LOGIN_MODE", "session"},
        };
    }

    static testing::PfxRecipe withPassword(testing::PfxRecipe recipe) {
        recipe.password = Password;
        return recipe;
    }

    testing::RunRequest request(const json& config, std::vector<std::string> flags = {},
                                const std::map<std::string, std::optional<std::string>>& env = {}) {
        home.Write("deployment.json", config.dump());
        testing::RunRequest request;
        request.program = testing::QuendaBinary();
        request.args = {"check"};
        request.args.insert(request.args.end(), flags.begin(), flags.end());
        request.clearEnvironment = true;
        request.env = environment();
        for (const auto& [name, value] : env) request.env[name] = value;
        return request;
    }
    testing::RunResult run(const json& config, std::vector<std::string> flags = {},
                           const std::map<std::string, std::optional<std::string>>& env = {}) {
        return testing::RunBinary(request(config, std::move(flags), env));
    }

    // What no run may print or leave behind.
    void expectNoSecretAndNothingLeft(const testing::RunResult& result, const json& config) {
        for (const char* key : {"/PFX_CERTIFICATE_BASE64", "/PFX_CERTIFICATE_PASSWORD", "/VRX/KEY"}) {
            const std::string secret = config[json::json_pointer(key)].get<std::string>().substr(0, 16);
            EXPECT_EQ(result.out.find(secret), std::string::npos) << key;
            EXPECT_EQ(result.err.find(secret), std::string::npos) << key;
        }
        EXPECT_TRUE(fs::is_empty(tmp.Path())) << "a working file is left in TMPDIR";
    }

    testing::TempDir home, work, tmp, tenant, openssl;
    sandbox::VrxServer server{sandbox::VrxServerOptions{.mode = sandbox::VrxMode::Stateful,
                                                        .apiVersion = "6.7",
                                                        .accessKey = AccessKey,
                                                        .stateFile = {},
                                                        .azureDir = tenant.Path().string(),
                                                        .dialect = sandbox::Dialect::Graph,
                                                        .graphForbidden = false}};
};

[[nodiscard]] std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
}

// A configuration that names neither az setting: check judges what auto would choose (the graph
// dialect of az 2.61.0, the session az holds) and passes as the explicit settings do; the choice
// is one of its lines, not a line on standard error, and az version runs once.
TEST_F(CheckTest, TheAutoDefaultsPassAsTheExplicitSettingsDo) {
    json config = goodConfig();
    config.erase("AZ_CLI_DIALECT");
    config.erase("AZURE_LOGIN_MODE");
    const auto result = run(config);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    const auto printed = lines(result.out);
    EXPECT_EQ(printed.size(), lines(run(goodConfig()).out).size()) << result.out;
    const auto line = [&](const std::string& start) {
        const auto found = std::ranges::find_if(printed, [&](const auto& l) { return l.starts_with(start); });
        return found == printed.end() ? std::string() : *found;
    };
    EXPECT_NE(line("ok   AZ_CLI_DIALECT").find("auto: graph, as az 2.61.0 takes"), std::string::npos) << result.out;
    EXPECT_NE(line("ok   az sign-in"), "") << result.out;

    std::ifstream log(tenant.Path() / "az-calls.jsonl");
    int versions = 0;
    for (std::string call; std::getline(log, call);) versions += json::parse(call)["argv"][0] == "version";
    EXPECT_EQ(versions, 2);  // this run's one, and the explicit run's
}

// A fresh tenant lacks what deploy-azure makes itself: those lines are warnings, and the run passes.
TEST_F(CheckTest, AGoodSetUpPassesWithWarningsOnlyForWhatDeployAzureMakes) {
    const json config = goodConfig();
    const auto result = run(config);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    const auto printed = lines(result.out);
    EXPECT_EQ(printed.size(), 34u) << result.out;
    // The resource group too: the account's role in it cannot be read before deploy-azure makes it.
    const std::vector<std::string> warnings = {"warn Microsoft.AAD ", "warn Domain Controller Services ",
                                               "warn AAD DC Administrators ", "warn Azure role "};
    for (const std::string& line : printed) {
        const bool expectedWarning = std::ranges::any_of(warnings, [&](const auto& w) { return line.starts_with(w); });
        EXPECT_TRUE(line.starts_with("ok   ") || expectedWarning) << line;
    }
    expectNoSecretAndNothingLeft(result, config);

    const auto asJson = run(config, {"--output", "json"});
    EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
    const json document = json::parse(asJson.out);
    EXPECT_EQ(document.at("failed"), 0);
    EXPECT_EQ(document.at("checks").size(), printed.size());
    EXPECT_EQ(document["checks"][0]["status"], "ok");
}

TEST_F(CheckTest, EachBrokenSetUpFailsWithItsOwnLine) {
    struct Case {
        const char* name;
        json overrides;
        testing::PfxRecipe recipe;
        const char* failLine;  // the start of the FAIL line it must print
        std::map<std::string, std::optional<std::string>> env = {};
        const char* absentCheck = nullptr;  // a check that must print no line then
    };
    testing::PfxRecipe aes = withPassword({});
    aes.tripleDes = false;
    testing::PfxRecipe expired = withPassword({});
    expired.days = -1;
    testing::PfxRecipe noKeyUsage = withPassword({});
    noKeyUsage.keyUsage = "";
    const std::string missingParameter =
        work.Write("missing.json", R"({"parameters": {"domainName": {"type": "string"}}, "resources": []})").string();
    const std::string brokenScim = work.Write("scim.json", R"({"id": "APP_SP_ID",)").string();
    const Case cases[] = {
        {"a bad domain name", {{"DOMAIN_NAME", "aadds..example.com"}}, withPassword({}), "FAIL DOMAIN_NAME "},
        {"a host name for the address", {{"NGINX_PUBLIC_IP_ADDRESS", "vrx.example.com"}}, withPassword({}),
         "FAIL NGINX_PUBLIC_IP_ADDRESS "},
        {"a subnet outside the network", {{"DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX", "10.9.0.0/24"}},
         withPassword({}), "FAIL subnet inside the virtual network "},
        {"a template missing a parameter", {{"DEPLOYMENT_TEMPLATE", missingParameter}}, withPassword({}),
         "FAIL DEPLOYMENT_TEMPLATE "},
        {"a SCIM template that is no JSON", {{"SCIM_TEMPLATE", brokenScim}}, withPassword({}), "FAIL SCIM_TEMPLATE "},
        {"an AES-encrypted PFX", json::object(), aes, "FAIL PFX encryption "},
        {"an expired PFX", json::object(), expired, "FAIL PFX expiry "},
        {"a PFX without key usage", json::object(), noKeyUsage, "FAIL PFX key usage "},
        {"the wrong PFX password", {{"PFX_CERTIFICATE_PASSWORD", "not-the-password"}}, withPassword({}),
         "FAIL PFX_CERTIFICATE_PASSWORD "},
        {"no az on PATH", json::object(), withPassword({}), "FAIL az ",
         {{"PATH", (openssl.Path() / "bin").string()}}},
        {"az not signed in", json::object(), withPassword({}), "FAIL az sign-in ",
         {{"QUENDA_SANDBOX_DIR", work.Path().string()}},
         // Without a session the tenant's look-ups fail too: their lines would only repeat it.
         " Microsoft.AAD "},
        {"an unknown location", {{"LOCATION", "moon-central"}}, withPassword({}), "FAIL LOCATION "},
        {"a missing user", {{"AZURE_ADMIN_LOGIN_NAME", "nobody@sandbox.onmicrosoft.com"}}, withPassword({}),
         "FAIL AZURE_ADMIN_LOGIN_NAME "},
        {"a management server with a wrong key",
         {{"VRX", {{"IP_ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(server.Port())}, {"KEY", "wrong-key-4d2c9a7e"}}}},
         withPassword({}), "FAIL management server "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json config = goodConfig(c.recipe);
        config.update(c.overrides);
        const auto result = run(config, {}, c.env);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        bool found = false;
        for (const std::string& line : lines(result.out)) found = found || line.starts_with(c.failLine);
        EXPECT_TRUE(found) << result.out;
        if (c.absentCheck != nullptr) {
            EXPECT_EQ(result.out.find(c.absentCheck), std::string::npos) << result.out;
        }
        expectNoSecretAndNothingLeft(result, config);
    }
}

// An az that interrupts quenda as soon as it runs: the ctrl-c comes while children are running.
TEST_F(CheckTest, AnInterruptEndsItWithoutAChecklist) {
    const fs::path bin = openssl.Path() / "bin";
    const fs::path az = bin / "az";
    {
        std::ofstream script(az);
        script << "#!/bin/sh\nkill -INT $PPID\nexec sleep 30\n";
    }
    fs::permissions(az, fs::perms::owner_all);
    const json config = goodConfig();
    const auto result = run(config, {}, {{"PATH", bin.string()}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;
    expectNoSecretAndNothingLeft(result, config);
}

// A checklist that reached nobody is no success: exit status 1 and the write-failure line,
// and no death by SIGPIPE when the reader is gone.
TEST_F(CheckTest, AChecklistThatCannotBeWrittenEndsWithOneAndSaysSo) {
    const json config = goodConfig();
    for (testing::Unwritable how : e2e::EveryUnwritable) {
        SCOPED_TRACE(testing::UnwritableName(how));
        const auto result = e2e::RunWithUnwritableOutput(request(config), how, work.Path());
        ASSERT_TRUE(result.started) << result.err;
        EXPECT_EQ(result.termSignal, 0);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, e2e::WriteFailureLine(how));
        expectNoSecretAndNothingLeft(result, config);
    }
}

// A template is read only a little past Azure's limit: one that never ends is no longer read
// for ever, and a larger one fails before deploy-azure would send it.
TEST_F(CheckTest, ATemplateLargerThanAzureTakesFailsWithTheLimit) {
    std::string padded = "{\"parameters\": {}, \"pad\": \"";
    padded.append(5u << 20, 'x');
    padded += "\"}";
    const std::string big = work.Write("big.json", padded).string();
    for (const std::string& path : {big, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        json config = goodConfig();
        config["DEPLOYMENT_TEMPLATE"] = path;
        const auto result = run(config);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        const std::string want =
            "\"" + path + "\" is larger than 4 MiB: Azure Resource Manager takes templates of at most 4 MB";
        bool found = false;
        for (const std::string& line : lines(result.out)) {
            found = found || (line.starts_with("FAIL DEPLOYMENT_TEMPLATE ") && line.find(want) != std::string::npos);
        }
        EXPECT_TRUE(found) << result.out;
    }
}

// az's answers are outside text: a line feed in its release once added a forged ok line, and an
// escape sequence and a bell reached the terminal.
TEST_F(CheckTest, AzsAnswersCannotAddALineOrSteerTheTerminal) {
    const fs::path bin = work.Path() / "azbin";
    fs::create_directory(bin);
    {
        std::ofstream script(bin / "az");
        // JSON's escapes, so that the release az names holds a real line feed, ESC and BEL.
        script << R"(#!/bin/sh
if [ "$1" = version ]; then
  printf '%s\n' '{"azure-cli": "2.61.0\nok   forged line\u001b[2J\u0007"}'
  exit 0
fi
exec ')" << testing::FakeToolsDir() << R"(/az' "$@"
)";
    }
    fs::permissions(bin / "az", fs::perms::owner_all);
    const json config = goodConfig();
    const auto result = run(config, {}, {{"PATH", bin.string() + ":" + testing::FakeToolsDir() + ":/usr/bin:/bin"}});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const std::string& line : lines(result.out)) {
        EXPECT_TRUE(line.starts_with("ok   ") || line.starts_with("warn ") || line.starts_with("FAIL ")) << line;
        EXPECT_FALSE(line.starts_with("ok   forged")) << line;
    }
    EXPECT_NE(result.out.find("azure-cli 2.61.0\\nok   forged line\\x1b[2J\\x07"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find_first_of("\x1b\x07"), std::string::npos) << result.out;
}

TEST_F(CheckTest, AnUnknownOutputFormIsRefusedOnStandardError) {
    const auto result = run(goodConfig(), {"--output", "yaml"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("--output must be text or json"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace check_e2e
}  // namespace quenda
