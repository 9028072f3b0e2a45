// Black-box runs of `deploy-azure` with the scripted fake az first on PATH and a Graph
// stand-in on 127.0.0.1. The binary is quenda-fast: the shipped program's command tree with
// a made-up clock, so the run's fixed pauses (minutes in all) take no time and the progress
// display draws the same frames every run.

#include "support/binaries/build_paths.hpp"
#include "support/fakes/fake_az.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/terminal/pty.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace deploy_azure_e2e {
namespace {

using testing::FakeAzScenario;
using testing::FakeAzStep;
using Args = std::vector<std::string>;

const std::string Admin = testing::SampleValue("AZURE_ADMIN_LOGIN_NAME");
const std::string Password = testing::SampleValue("AZURE_ADMIN_LOGIN_PASSWORD");
const std::string PfxPassword = testing::SampleValue("PFX_CERTIFICATE_PASSWORD");
const std::string App = testing::SampleValue("APP_NAME");
const std::string Group = testing::SampleValue("RESOURCE_GROUP");
const std::string Template = testing::SampleValue("DEPLOYMENT_TEMPLATE");
const std::string Address = "https://203.0.113.9/vrx/";
const std::string Label = "Deploying:";
// Stands for the parameters file in an expected deployment create row: its name is random.
const std::string ParametersFile = "<parameters file>";

const Args SignIn = testing::SignInRow(Admin, Password);
const Args SpIdLookup = testing::ClassicFirstServicePrincipalIdLookupRow(App);
const Args ScimIdLookup = testing::ClassicServicePrincipalScimIdLookupRow(App);
const Args AppIdLookup = testing::ClassicAppIdLookupLongRow(App);
const Args AppUpdate = testing::ClassicAppAddressUpdateRow("app-1", Address);
const Args TagAdd = testing::ClassicServicePrincipalTagAddRow("sp-1", "WindowsAzureActiveDirectoryOnPremApp");
const Args GroupList = testing::ResourceGroupListRow();
const Args GroupCreate = testing::ResourceGroupCreateRow("westeurope", Group);
const Args Poll = testing::ClassicDeploymentOperationListRow(Group, "azure_vrx_template");
const Args UserLookup = testing::ClassicUserIdLookupRow(Admin);
const Args MemberAdd = testing::GroupMemberAddRow("AAD DC Administrators", "user-1");
const Args SignOut = testing::SignOutRow();

// The role groups with their mail nicknames, in the order they are created.
const std::pair<const char*, const char*> RoleGroups[] = {
    {"Operator", "Operator"},   {"Editor", "Editor"}, {"Reports Manager", "Reports.Manager"},
    {"Superuser", "Superuser"}, {"Owner", "Owner"},   {"NSX Role", "NSX.Role"},
    {"Viewer", "Viewer"},       {"Monitor", "Monitor"}, {"Logs Viewer", "Logs.Viewer"},
};

// One operation in the pretty-printed form of az. The state is what differs between the two
// answers: Running makes the run poll again, Succeeded ends the watching.
const std::string Running = "[\n  {\n    \"provisioningState\": \"Running\",\n    \"statusCode\": \"OK\"\n  }\n]\n";
const std::string Succeeded = "[\n  {\n    \"provisioningState\": \"Succeeded\",\n    \"statusCode\": \"OK\"\n  }\n]\n";

// The rows of a run from the deployment's start to its end after `running` running polls;
// the deployment create row's parameters path is random, so that step takes any arguments.
[[nodiscard]] std::vector<FakeAzStep> watchedRows(int running) {
    // Gives running + 5 rows: the creation, the running polls, the one that succeeds, and three
    // closing rows. With 0 the first poll already succeeds. The sign-out makes the list fit runs
    // that signed in with a password.
    std::vector<FakeAzStep> rows = {{std::nullopt, "", "", 0}};
    for (int i = 0; i < running; ++i) rows.push_back({Poll, Running, "", 0});
    rows.push_back({Poll, Succeeded, "", 0});
    rows.push_back({UserLookup, "user-1\n", "", 0});
    rows.push_back({MemberAdd, "{}\n", "", 0});
    rows.push_back({SignOut, "", "", 0});
    return rows;
}

// Removes ANSI colour sequences.
[[nodiscard]] std::string withoutColour(const std::string& text) {
    // Matches sequences that end in m and nothing else. A cursor movement would stay in the text
    // and spoil the width check that uses this result.
    return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
}

// Characters of UTF-8 text, that is terminal columns for the drawing's characters.
[[nodiscard]] std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted. "┣" is E2 94 A3: E2
    // masked with C0 gives C0 and counts, 94 and A3 both give 80 and do not, so the result is 1.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Counts matches that do not overlap, going on behind each match. The needle must not be empty, or
// the position would stop advancing and the loop would not end.
[[nodiscard]] std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// 330 is the value of a full bar. The 100.0 makes the division one of doubles: 2 gives 0.61%, 22
// gives 6.67% and 330 gives 100.00%.
[[nodiscard]] std::string percentOf(std::int64_t value) { return fmt::format("{:.2f}%", value * 100.0 / 330); }

class DeployAzureE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        graph.On("POST", ".*", [this](const httplib::Request&, httplib::Response& response) {
            response.status = 201;
            if (!jobAnswer.empty()) response.set_content(jobAnswer, "application/json");
        });
        graph.On("PUT", ".*", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
        graph.Start();
    }

    void writeConfig(bool json, const testing::ConfigValues& more = {}) {
        const testing::ConfigValues run = {
            {"SCIM_TEMPLATE", home.Write("scim.json", R"({"id": "APP_SP_ID"})").string()},
            {"GRAPH_BASE_ADDRESS", "http://127.0.0.1:" + std::to_string(graph.Port())},
            {"PARAMETERS_PATH", parameters.Path().string()},
            {"LOGGER_JSON_FORMAT", json},
        };
        const testing::ConfigValues config = testing::SampleConfig(testing::WithOverrides(run, more));
        home.Write("deployment.json", testing::ConfigJsonText(config));
    }

    // The arguments come from the test, because --create-groups decides how many rows the run has.
    // No standard input is given: the configuration answers what the run would otherwise ask for.
    testing::RunResult run(const FakeAzScenario& scenario, const Args& args) {
        testing::RunRequest request;
        request.program = testing::FastQuendaBinary();
        request.args = args;
        request.clearEnvironment = true;
        for (const auto& [name, value] : scenario.Environment()) request.env[name] = value;
        request.env["HOME"] = home.Path().string();
        return RunBinary(request);
    }

    // Checks what every run must leave: no parameters file, and the secrets only where az needs them.
    void expectNoSecretLeft(const FakeAzScenario& scenario, const std::string& out, const std::string& err) {
        // Nothing but the run writes to this directory, so a single entry in it means that the
        // parameters file was not removed.
        EXPECT_TRUE(std::filesystem::is_empty(parameters.Path()));
        for (const std::string& secret : {Password, PfxPassword}) {
            EXPECT_EQ(out.find(secret), std::string::npos) << out;
            EXPECT_EQ(err.find(secret), std::string::npos) << err;
        }
        const auto calls = scenario.Calls();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Stands before the skip below, so the environment of the sign-in call is checked as
            // well.
            for (const auto& entry : calls[i].environment) EXPECT_EQ(entry.find(Password), std::string::npos);
            if (i == 0) continue;  // the sign-in row carries the password: az takes it no other way
            for (const auto& arg : calls[i].args) {
                EXPECT_EQ(arg.find(Password), std::string::npos) << "call " << i + 1;
                EXPECT_EQ(arg.find(PfxPassword), std::string::npos) << "call " << i + 1;
            }
        }
    }

    // The deployment create row against want, made for ParametersFile: the argument that names
    // it holds a file of the run's parameters folder instead, whatever comes before it in want.
    void expectDeploymentCreate(const Args& create, const Args& want) {
        ASSERT_EQ(create.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("argument " + std::to_string(i));
            const std::size_t at = want[i].find(ParametersFile);
            if (at == std::string::npos) {
                EXPECT_EQ(create[i], want[i]);
                continue;
            }
            EXPECT_TRUE(create[i].starts_with(want[i].substr(0, at) + parameters.Path().string() + "/parameters_"))
                << create[i];
        }
    }

    // The messages of the JSON lines on standard output, with their levels.
    [[nodiscard]] static std::vector<std::string> messages(const std::string& out) {
        // Turns {"level":"info","msg":"x"} into "info: x", one entry per line. Text after the last
        // line feed is not returned. A line feed inside a message is escaped in JSON, so such a
        // message still gives one entry.
        std::vector<std::string> all;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            nlohmann::json line = nlohmann::json::parse(out.substr(start, end - start), nullptr, false);
            // Covers broken JSON and JSON that is no object. The line is kept as an entry of its
            // own, so that comparing the lists shows it, where calling value on it would throw.
            if (!line.is_object()) {
                all.push_back("not JSON: " + out.substr(start, end - start));
                continue;
            }
            all.push_back(line.value("level", "") + ": " + line.value("msg", ""));
        }
        return all;
    }

    testing::TempDir home;
    testing::TempDir parameters;
    testing::LocalHttpServer graph;
    std::string jobAnswer;  // the body of the job creation's 201; empty: none
};

TEST_F(DeployAzureE2ETest, WithGroupsOnPipesEveryRowAndLineAndPlainDrawings) {
    writeConfig(true);
    const std::string subscriptions =
        R"([{"id": "0b1f6471-0000-4000-8000-000000000002", "isDefault": true, "name": "Pay-As-You-Go", )"
        R"("tenantId": "5a4db0c5-0000-4000-8000-000000000002"}])";
    std::vector<FakeAzStep> steps = {
        {SignIn, subscriptions + "\n", "", 0},
        {testing::AccessTokenRow("http://127.0.0.1:" + std::to_string(graph.Port())), "graph-token\n", "", 0},
        {SpIdLookup, "sp-1\n", "", 0},
        {ScimIdLookup, "scim-1\n", "", 0},
        {AppIdLookup, "app-1\n", "", 0},
        {AppUpdate, "{}\n", "", 0},
        {SpIdLookup, "sp-1\n", "", 0},
        {TagAdd, "{}\n", "", 0},
        {GroupList, "other\n", "", 0},
    };
    for (const auto& [name, nickname] : RoleGroups) {
        steps.push_back({testing::GroupCreateRow(name, nickname), "{}\n", "", 0});
    }
    steps.push_back({GroupCreate, "{}\n", "", 0});
    const std::size_t deploymentStep = steps.size();
    for (const FakeAzStep& step : watchedRows(1)) steps.push_back(step);
    FakeAzScenario scenario(steps);

    testing::RunResult result = run(scenario, {"deploy-azure", "--create-groups"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    const auto calls = scenario.Calls();
    ASSERT_EQ(calls.size(), steps.size()) << result.out << result.err;
    expectDeploymentCreate(calls[deploymentStep].args,
                           testing::ClassicDeploymentCreateRow(Group, Template, ParametersFile));
    ASSERT_EQ(graph.Requests().size(), 2u);
    EXPECT_EQ(graph.Requests()[1].body, R"({"id": "sp-1"})");
    expectNoSecretLeft(scenario, result.out, result.err);

    std::vector<std::string> want = {"info: Your app VRX App is been configured for provisioning with SCIM"};
    for (const auto& [name, nickname] : RoleGroups) {
        want.push_back(std::string("info: Created Azure Active Directory Group '") + name + "' for VRX Roles");
    }
    for (const char* line : {"info: Preparing for deployment...", "info: Starting Deployment...",
                             "info: Starting Deployment Monitoring...", "info: The Template Deployment process is finished.",
                             "info: The Deployment for azure AD DS(aadds.example.org) is started this process can take "
                             "up to 30 minutes.\n You can use azure portal to monitor this process"}) {
        want.push_back(line);
    }
    EXPECT_EQ(messages(result.out), want);

    // Standard error is no terminal: drawings follow one another, plain, without carriage
    // return, padding or final line feed, and only those that show something new. One after the
    // 20 s pause (the one after the watcher's 10 s would repeat it), one per running poll's
    // 10 s, one per 200 ms of the closing fill (329 steps of 10 ms: 16), and the last at the
    // finish.
    // Around them, two plain lines (date and time first): before anything is made, where the run
    // acts; after the closing lines, what to do next, on a line of its own.
    const std::size_t actingEnd = result.err.find('\n');
    const std::size_t drawingsEnd = result.err.rfind('\n', result.err.size() - 2);
    ASSERT_TRUE(actingEnd != std::string::npos && drawingsEnd > actingEnd) << result.err;
    const std::string drawings = result.err.substr(actingEnd + 1, drawingsEnd - actingEnd - 1);
    EXPECT_EQ(count(drawings, Label), 19u) << result.err;
    EXPECT_EQ(drawings.find_first_of("\r\n\x1b"), std::string::npos) << result.err;
    EXPECT_TRUE(drawings.starts_with("Deploying: ┣..")) << result.err;
    EXPECT_TRUE(drawings.ends_with("┃┫  100.00%")) << result.err;
    const std::regex plainLine(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*))");
    std::smatch acting, hint;
    const std::string actingLine = result.err.substr(0, actingEnd);
    const std::string hintLine = result.err.substr(drawingsEnd + 1);
    ASSERT_TRUE(std::regex_match(actingLine, acting, plainLine)) << result.err;
    EXPECT_EQ(acting[1], "deploy-azure acts in tenant 5a4db0c5-0000-4000-8000-000000000002, subscription "
                         "\"Pay-As-You-Go\" (0b1f6471-0000-4000-8000-000000000002), resource group \"" + Group + "\"");
    ASSERT_TRUE(hintLine.ends_with("\n")) << result.err;
    const std::string hintText = hintLine.substr(0, hintLine.size() - 1);
    ASSERT_TRUE(std::regex_match(hintText, hint, plainLine)) << result.err;
    EXPECT_EQ(hint[1], "hint: Azure is still at work: quenda status --wait waits for it");
}

// Today's az, signed in beforehand by the administrator: exact-name look-ups, the SCIM
// template checked and the job's own id used, the tag through Microsoft Graph, the managed
// domain's prerequisites looked at, the deployment named, the group addressed by id, and no
// sign-out at the end. The deployment starts first: the SCIM set-up and the role groups (each
// looked for once made, in place of the fixed pauses) run while Azure starts it, and the watch
// begins once the deployment is listed.
TEST_F(DeployAzureE2ETest, GraphDialectWithASessionSignInRunsTheRowsOfCurrentReleases) {
    writeConfig(true, {{"AZ_CLI_DIALECT", "graph"}, {"AZURE_LOGIN_MODE", "session"}});
    graph.On("GET", ".*/synchronization/templates", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"value": [{"id": "scim", "factoryTag": "scim"}]})", "application/json");
    });
    graph.On("GET", ".*/synchronization/jobs", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"value": []})", "application/json");
    });
    // Object ids as Graph writes them: GUIDs.
    const std::string sp = "5a4db0c5-0000-4000-8000-000000000011";
    const std::string app = "5a4db0c5-0000-4000-8000-000000000001";
    const std::string admins = "5a4db0c5-0000-4000-8000-000000000021";
    const std::string user = "5a4db0c5-0000-4000-8000-000000000031";
    const std::string jobId = "scim.5a4db0c57e7a40008000000000000002.client-1";
    jobAnswer = R"({"id": ")" + jobId + R"(", "templateId": "scim"})";
    const std::string graphBase = "http://127.0.0.1:" + std::to_string(graph.Port());
    const Args spLookup = testing::GraphServicePrincipalIdLookupRow(App);
    const std::string account = R"({"id": "0b1f6471-0000-4000-8000-000000000003", "name": "Dev", )"
                                R"("tenantId": "5a4db0c5-0000-4000-8000-000000000003", "user": {"name": "a"}})";
    std::vector<FakeAzStep> steps = {
        {testing::SessionCheckRow(), account + "\n", "", 0},
        {GroupList, Group + "\n", "", 0},
        {testing::GraphProviderStateRow("Microsoft.AAD"), "Registered\n", "", 0},
        {testing::GraphServicePrincipalOfAppLookupRow("2565bd9d-da50-47d4-8b85-4c97f669dc36"), "sp-dc\n", "", 0},
        {testing::GraphGroupIdLookupRow("AAD DC Administrators"), admins + "\n", "", 0},
    };
    const std::size_t deploymentStep = steps.size();
    steps.push_back({std::nullopt, "", "WARNING: deployment started\n", 0});
    for (FakeAzStep step : std::vector<FakeAzStep>{
             {testing::AccessTokenRow(graphBase), "graph-token\n", "", 0},
             {spLookup, sp + "\n", "", 0},
             {testing::GraphServicePrincipalScimIdLookupRow(App), "client-1\n", "", 0},
             {testing::GraphAppIdLookupRow(App), app + "\n", "", 0},
             {testing::GraphAppAddressUpdateRow(app, Address), "", "", 0},
             {spLookup, sp + "\n", "", 0},
             {testing::GraphServicePrincipalTagsReadRow(graphBase, sp), "null\n", "", 0},
             {testing::GraphServicePrincipalTagsWriteRow(graphBase, sp,
                                                         R"({"tags":["WindowsAzureActiveDirectoryOnPremApp"]})"),
              "", "", 0},
         }) {
        steps.push_back(std::move(step));
    }
    for (const auto& [name, nickname] : RoleGroups) {
        steps.push_back({testing::GraphGroupIdLookupRow(name), "", "", 0});
        steps.push_back({testing::GroupCreateRow(name, nickname), "{}\n", "WARNING: group created\n", 0});
        steps.push_back({testing::GraphGroupIdLookupRow(name), "5a4db0c5-0000-4000-8000-000000000041\n", "", 0});
    }
    steps.push_back({testing::GraphDeploymentShowRow(Group, "azure_vrx_template"), "{}\n", "", 0});
    const Args poll = testing::GraphDeploymentOperationListRow(Group, "azure_vrx_template");
    steps.push_back({poll, Running, "", 0});
    steps.push_back({poll, Succeeded, "", 0});
    steps.push_back({testing::GraphGroupIdLookupRow("AAD DC Administrators"), admins + "\n", "", 0});
    steps.push_back({testing::GraphUserIdLookupRow(Admin), user + "\n", "", 0});
    steps.push_back({testing::GraphGroupMemberCheckRow(admins, user), "false\n", "", 0});
    steps.push_back({testing::GroupMemberAddRow(admins, user), "", "", 0});
    FakeAzScenario scenario(steps);

    testing::RunResult result = run(scenario, {"deploy-azure", "--create-groups"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto calls = scenario.Calls();
    ASSERT_EQ(calls.size(), steps.size()) << result.out << result.err;
    expectDeploymentCreate(calls[deploymentStep].args,
                           testing::GraphDeploymentCreateRow(Group, Template, ParametersFile, "azure_vrx_template"));
    for (const std::string& line : messages(result.out)) EXPECT_FALSE(line.starts_with("error")) << line;
    std::vector<std::string> requests;
    for (const auto& request : graph.Requests()) requests.push_back(request.method + " " + request.path);
    const std::string sync = "/beta/servicePrincipals/" + sp + "/synchronization";
    EXPECT_EQ(requests, (std::vector<std::string>{"GET " + sync + "/templates", "GET " + sync + "/jobs",
                                                  "POST " + sync + "/jobs", "PUT " + sync + "/jobs/" + jobId + "/schema"}));
    expectNoSecretLeft(scenario, result.out, result.err);
    // The session's account, as its check read it: first on standard error, before anything is made.
    const std::regex acting(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d deploy-azure acts in tenant )"
                            R"(5a4db0c5-0000-4000-8000-000000000003, subscription "Dev" )"
                            R"(\(0b1f6471-0000-4000-8000-000000000003\), resource group ")" +
                            Group + "\"\n");
    EXPECT_TRUE(std::regex_search(result.err, acting)) << result.err;
}

TEST_F(DeployAzureE2ETest, AFailingMonitorEndsWithOneFatalLineAfterTheSignOut) {
    writeConfig(true);
    // Without --create-groups the run goes from the sign-in straight to the resource groups: no
    // Graph token, no app update, no role groups. The poll fails with exit code 3, and then the
    // sign-out comes at once, without the user lookup and the member row.
    FakeAzScenario scenario({
        {SignIn, "[]\n", "", 0},
        {GroupList, Group + "\n", "", 0},
        {std::nullopt, "", "", 0},
        {Poll, "", "ERROR: Deployment not found\n", 3},
        {SignOut, "", "", 0},
    });
    testing::RunResult result = run(scenario, {"deploy-azure"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(scenario.Calls().size(), 5u) << result.out << result.err;
    const std::vector<std::string> lines = messages(result.out);
    ASSERT_FALSE(lines.empty());
    // The last line has quenda's own words; az's "Deployment not found" is not what the run ends
    // with.
    EXPECT_EQ(lines.back(), "fatal: Failed In monitoring the deployment");
    // Left unfinished: the drawing of the start-up pauses (the second pause's would repeat it),
    // no last one.
    EXPECT_EQ(count(result.err, Label), 1u) << result.err;
    // The bar stays at its starting value. A jump to 100.00% would present the failed deployment
    // as finished.
    EXPECT_TRUE(result.err.ends_with("┫  0.00%")) << result.err;
    expectNoSecretLeft(scenario, result.out, result.err);
}

TEST_F(DeployAzureE2ETest, OnATerminalDrawingsStartWithACarriageReturnFillTheWidthAndEndTheLine) {
    writeConfig(false);
    // Two running polls instead of one, so that the bar is seen to move twice before the closing
    // fill.
    std::vector<FakeAzStep> steps = {{SignIn, "[]\n", "", 0}, {GroupList, Group + "\n", "", 0}};
    for (const FakeAzStep& step : watchedRows(2)) steps.push_back(step);
    FakeAzScenario scenario(steps);
    std::vector<std::string> env = {"HOME=" + home.Path().string(), "TERM=xterm"};
    for (const auto& [name, value] : scenario.Environment()) env.push_back(name + "=" + value);
    constexpr int Columns = 60;

    // The empty callback means that nobody types: the password is in the configuration. Columns
    // sets the width of the terminal, which the drawings have to fill exactly.
    testing::TerminalRun result = testing::RunOnTerminal({testing::FastQuendaBinary(), "deploy-azure"}, env, {},
                                                         std::chrono::seconds(30), {.columns = Columns});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(scenario.Calls().size(), steps.size());

    // Each drawing starts with a carriage return and the red label; the terminal turns the
    // last one's line feed into a carriage return and a line feed.
    const std::string start = "\r\x1b[31m" + Label + "\x1b[0m";
    const std::size_t first = result.output.find(start);
    const std::size_t lastStart = result.output.rfind(start);
    ASSERT_NE(first, std::string::npos) << result.output;
    // A drawing starts with a bare carriage return, so the first carriage return and line feed
    // after the last start marks the end of the display.
    const std::size_t end = result.output.find("\r\n", lastStart);
    ASSERT_NE(end, std::string::npos) << result.output;
    // Searches backwards from the first drawing: this log line must come before the display, and
    // the one checked next must come after its end.
    EXPECT_NE(result.output.rfind("Starting Deployment Monitoring...", first), std::string::npos);
    EXPECT_NE(result.output.find("The Template Deployment process is finished.", end), std::string::npos);

    std::vector<std::string> drawings;
    // Cuts the display at each carriage return, leaving that character out. For the last drawing
    // the next one found is the start of the closing line break at `end`, which also stops the
    // loop. A log line among the drawings would bring its own carriage return and upset the count.
    for (std::size_t at = first; at < end;) {
        const std::size_t next = result.output.find('\r', at + 1);
        drawings.push_back(result.output.substr(at + 1, std::min(next, end) - at - 1));
        at = next;
    }
    // After the 20 s and 10 s pauses, after each of the two running polls, every 200 ms of the
    // closing fill (328 steps of 10 ms: 16) and at the finish.
    std::vector<std::int64_t> values = {0, 0, 1, 2};
    // A span of 200 ms holds 20 steps of 10 ms, so the fill that starts at 2 is drawn at 22, 42
    // and so on up to 322. With the four values before and the 330 after it, 21 drawings are
    // expected.
    for (int tick = 1; tick <= 16; ++tick) values.push_back(2 + 20 * tick);
    values.push_back(330);
    ASSERT_EQ(drawings.size(), values.size()) << result.output;

    const char* markers[] = {"↖", "↗", "↘", "↙"};
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        SCOPED_TRACE("drawing " + std::to_string(i));
        const std::string& drawing = drawings[i];
        const std::string plain = withoutColour(drawing);
        // Measured without colour sequences and in characters, not bytes, because the bar's
        // characters take three bytes each in UTF-8.
        EXPECT_EQ(characters(plain), static_cast<std::size_t>(Columns)) << plain;
        EXPECT_TRUE(drawing.starts_with("\x1b[31mDeploying:\x1b[0m ┣")) << drawing;
        // The percentage in one of the colours 30 to 36, then nothing but padding. The dot is
        // escaped to match itself: for 22 the pattern holds 6\.67%.
        EXPECT_TRUE(std::regex_search(drawing, std::regex("┫  \x1b\\[3[0-6]m" +
                                                          std::regex_replace(percentOf(values[i]), std::regex("\\."), "\\.") +
                                                          "\x1b\\[0m *$")))
            << drawing;
        const bool last = i + 1 == drawings.size();
        if (last) {
            // In "100.00%" the decimal point is 3 places in. If that is the first dot of the line,
            // no empty cell stands before it.
            EXPECT_EQ(plain.find("."), plain.find("100.00%") + 3) << "no empty cell: " << plain;
            for (const char* marker : markers) EXPECT_EQ(plain.find(marker), std::string::npos) << plain;
        } else if (values[i] > 0) {
            // The marker turns with each drawing, those at 0 included: index 2 shows "↘", index 3
            // "↙" and index 4 starts again with "↖". Drawings at 0 are not checked for one.
            EXPECT_NE(plain.find(markers[i % 4]), std::string::npos) << plain;
        }
    }
}

// NO_COLOR (set to any text) and TERM=dumb take every colour away: from the log lines and from
// the progress display, which keep their layout.
TEST_F(DeployAzureE2ETest, OnATerminalNoColorOrADumbTerminalWriteNoColourAnywhere) {
    writeConfig(false);
    const std::vector<std::string> cases[] = {{"TERM=xterm", "NO_COLOR=1"}, {"TERM=dumb"}};
    for (const std::vector<std::string>& settings : cases) {
        SCOPED_TRACE(settings.back());
        std::vector<FakeAzStep> steps = {{SignIn, "[]\n", "", 0}, {GroupList, Group + "\n", "", 0}};
        for (const FakeAzStep& step : watchedRows(1)) steps.push_back(step);
        FakeAzScenario scenario(steps);
        std::vector<std::string> env = settings;
        env.push_back("HOME=" + home.Path().string());
        for (const auto& [name, value] : scenario.Environment()) env.push_back(name + "=" + value);

        testing::TerminalRun result = testing::RunOnTerminal({testing::FastQuendaBinary(), "deploy-azure"}, env, {},
                                                             std::chrono::seconds(30), {.columns = 60});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("INFO["), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("\r" + Label + " ┣"), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace deploy_azure_e2e
}  // namespace quenda
