#include "deploy_azure/deploy_azure_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "azure/role_groups.hpp"
#include "base/file_text.hpp"
#include "base/unique_fd.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/log_format.hpp"
#include "core/main_logger.hpp"
#include "deploy_azure/deployment_status.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/checks/log_lines.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using testing::Exited;
using testing::NotStarted;
using testing::ScriptedRunner;
using Args = std::vector<std::string>;
using Millis = std::chrono::milliseconds;

// ---------------------------------------------------------------------------------------------
// The pure part of the workflow.

TEST(DeploymentFailureDetails, DropsEscapedLineBreaksAndKeepsTheFirstDetailsPiece) {
    // What az prints on an error line: JSON inside a JSON string, so the marker's quote is escaped.
    const std::string marker = "\"details\\\":";
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"no marker: the whole text", "  \"message\": \"quota exceeded\"\n", "  \"message\": \"quota exceeded\"\n"},
        {"no marker, escaped line breaks removed", "a\\r\\nb\\r\\n\n", "ab\n"},
        {"marker once: up to the end", "{\\\"error\\\":" + marker + "[{\\\"code\\\":\\\"X\\\"}]}\n",
         "[{\\\"code\\\":\\\"X\\\"}]}\n"},
        {"marker twice: between the first two", "head" + marker + "first" + marker + "second\n", "first"},
        {"marker three times", "h" + marker + "one" + marker + "two" + marker + "three", "one"},
        {"marker at the very end", "text" + marker, ""},
        {"line breaks removed before the split", "h\\r\\n" + marker + "a\\r\\nb" + marker + "c", "ab"},
        // A marker cut by an escaped line break is whole once the break is gone.
        {"marker joined by the removal", "h\"details\\r\\n\\\":tail", "tail"},
        {"only one of the two escapes is left alone", "a\\rb\\nc\r\nd", "a\\rb\\nc\r\nd"},
        {"a removal does not make a new sequence", "\\r\\r\\n\\n", "\\r\\n"},
        {"marker without its backslash is no marker", "a\"details\":b", "a\"details\":b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeploymentFailureDetails(c.input), c.want);
    }
}

// ---------------------------------------------------------------------------------------------
// The whole workflow, in process: az is a scripted runner, Graph a local server, the pauses
// are recorded, the drawing ticker stands still, the main logger writes to a file.

const std::string Admin = testing::SampleValue("AZURE_ADMIN_LOGIN_NAME");
const std::string Password = testing::SampleValue("AZURE_ADMIN_LOGIN_PASSWORD");
const std::string App = testing::SampleValue("APP_NAME");
const std::string Nginx = testing::SampleValue("NGINX_PUBLIC_IP_ADDRESS");
const std::string Group = testing::SampleValue("RESOURCE_GROUP");
const std::string Location = testing::SampleValue("LOCATION");
const std::string Template = testing::SampleValue("DEPLOYMENT_TEMPLATE");
const std::string Domain = testing::SampleValue("DOMAIN_NAME");
const std::string PfxPassword = testing::SampleValue("PFX_CERTIFICATE_PASSWORD");
const std::string Token = "graph-token-1";

const Args SignIn = testing::SignInRow(Admin, Password);
const Args SignOut = testing::SignOutRow();
const Args SpIdLookup = testing::ClassicFirstServicePrincipalIdLookupRow(App);
const Args ScimIdLookup = testing::ClassicServicePrincipalScimIdLookupRow(App);
const Args AppIdLookup = testing::ClassicAppIdLookupLongRow(App);
const Args AppUpdate = testing::ClassicAppAddressUpdateRow("app-1", "https://" + Nginx + "/vrx/");
const Args TagAdd = testing::ClassicServicePrincipalTagAddRow("sp-1", "WindowsAzureActiveDirectoryOnPremApp");
const Args GroupList = testing::ResourceGroupListRow();
const Args GroupCreate = testing::ResourceGroupCreateRow(Location, Group);
const Args Poll = testing::ClassicDeploymentOperationListRow(Group, "azure_vrx_template");
const Args Show = testing::ClassicDeploymentShowRow(Group, "azure_vrx_template");
const Args UserLookup = testing::ClassicUserIdLookupRow(Admin);
const Args MemberAdd = testing::GroupMemberAddRow("AAD DC Administrators", "user-1");

// The nine role groups with their mail nicknames, in the order they are created.
[[nodiscard]] std::vector<Args> roleGroupRows() {
    const std::pair<const char*, const char*> groups[] = {
        {"Operator", "Operator"},   {"Editor", "Editor"}, {"Reports Manager", "Reports.Manager"},
        {"Superuser", "Superuser"}, {"Owner", "Owner"},   {"NSX Role", "NSX.Role"},
        {"Viewer", "Viewer"},       {"Monitor", "Monitor"}, {"Logs Viewer", "Logs.Viewer"},
    };
    std::vector<Args> rows;
    for (const auto& [name, nickname] : groups) {
        rows.push_back(testing::GroupCreateRow(name, nickname));
    }
    return rows;
}

// `az group deployment operation list` output with one operation per state.
[[nodiscard]] std::string operations(const std::vector<std::string>& states) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < states.size(); ++i) {
        out += "  {\n    \"properties\": {\n      \"provisioningState\": \"" + states[i] +
               "\",\n      \"statusCode\": \"OK\"\n    }\n  }";
        out += i + 1 < states.size() ? ",\n" : "\n";
    }
    return out + "]\n";
}

const ProcessOutcome RunningPoll = Exited(0, operations({"Succeeded", "Running"}));
const ProcessOutcome SucceededPoll = Exited(0, operations({"Succeeded", "Succeeded"}));
const ProcessOutcome FailedPoll = Exited(0, operations({"Failed", "Running"}));

[[nodiscard]] std::vector<ProcessOutcome> runningThen(std::size_t running, const ProcessOutcome& last) {
    std::vector<ProcessOutcome> polls(running, RunningPoll);
    polls.push_back(last);
    return polls;
}

// Whether a drawing's bar has every cell done and no marker.
[[nodiscard]] bool fullBar(const std::string& drawing) {
    const std::size_t from = drawing.find("┣");
    const std::size_t to = drawing.find("┫");
    if (from == std::string::npos || to == std::string::npos || to <= from) return false;
    const std::string bar = drawing.substr(from + std::string("┣").size(), to - from - std::string("┣").size());
    for (const char* cell : {".", "↖", "↗", "↘", "↙"}) {
        if (bar.find(cell) != std::string::npos) return false;
    }
    return !bar.empty();
}

[[nodiscard]] std::string infoLine(const std::string& message) { return "level=info msg=" + QuoteLogValue(message); }

[[nodiscard]] std::string successClosing() {
    return "The Deployment for azure AD DS(" + Domain +
           ") is started this process can take up to 30 minutes.\n You can use azure portal to monitor this process";
}

// What az answers, row by row; a test changes the rows it is about.
struct Script {
    ProcessOutcome signIn = Exited(0, "[]\n");
    ProcessOutcome token = Exited(0, Token + "\n");
    ProcessOutcome spId = Exited(0, "sp-1\n");
    ProcessOutcome scimId = Exited(0, "scim-1\n");
    ProcessOutcome appId = Exited(0, "app-1\n");
    ProcessOutcome appUpdate = Exited(0, "{}\n");
    ProcessOutcome tagAdd = Exited(0, "{}\n");
    ProcessOutcome groupList = Exited(0, "other-group\n" + Group + "\n");
    std::map<std::string, ProcessOutcome> roleGroup;  // by display name; success when absent
    ProcessOutcome groupCreate = Exited(0, "{}\n");
    ProcessOutcome deploymentCreate = Exited(0);
    // Runs while deployment create runs, with its launch, before the outcome above is given.
    std::function<void(const ProcessLaunch&)> duringDeploymentCreate;
    std::vector<ProcessOutcome> polls = {SucceededPoll};
    ProcessOutcome show = Exited(0);
    ProcessOutcome userLookup = Exited(0, "user-1\n");
    ProcessOutcome memberAdd = Exited(0, "{}\n");
    ProcessOutcome signOut = Exited(0);
};

class DeployAzureTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetInterruptForTest();
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        graph.On("POST", ".*", [this](const httplib::Request&, httplib::Response& response) {
            response.status = jobStatus;
        });
        graph.On("PUT", ".*", [this](const httplib::Request&, httplib::Response& response) {
            response.status = schemaStatus;
        });
        graph.Start();
        graphBase = "http://127.0.0.1:" + std::to_string(graph.Port());
        scimTemplate = dir.Write("scim.json", R"({"sp": "APP_SP_ID", "scim": "APP_SP_SCIM_IP"})").string();

        // This run's own files and server; the PFX as the text of "PFX-bytes"; groups made.
        testing::SetConfigValues(ConfigStoreInstance(),
                                 testing::SampleConfig({{"SCIM_TEMPLATE", scimTemplate},
                                                        {"GRAPH_BASE_ADDRESS", graphBase},
                                                        {"PARAMETERS_PATH", parametersDir.Path().string()},
                                                        {"PFX_CERTIFICATE_BASE64", "UEZYLWJ5dGVz"},
                                                        {"CREATE_GROUPS_VRX", true}}));

        logFile.reset(::open((dir.Path() / "log.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600));
        ASSERT_TRUE(logFile.valid());
        MainLoggerInstance().SetOutput(logFile.get());
    }

    void TearDown() override {
        MainLoggerInstance().resetForTest();
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        resetInterruptForTest();
    }

    // Runs the workflow against the script, from a clean log, no pauses and signed out (unless
    // startSignedIn); the progress display's output (standard error) is kept in displayed.
    // Afterwards, whatever the outcome, no parameters file is left.
    WorkflowEnd run(const Script& script) {
        EXPECT_EQ(::ftruncate(logFile.get(), 0), 0);
        pauses.Clear();
        AzureCLIInstance().IsLogin = startSignedIn;
        pollsAnswered = 0;
        displayedAtSignOut = "(no sign-out)";
        parametersPath.clear();
        parametersWereSecret = false;
        ScriptedRunner runner;
        install(runner, script);
        UniqueFd savedStderr(::dup(STDERR_FILENO));
        UniqueFd display(::open((dir.Path() / "display.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_TRUE(savedStderr.valid() && display.valid());
        ::dup2(display.get(), STDERR_FILENO);

        WorkflowEnd result = RunDeployAzure();
        // Every early end of deploy-azure, the interrupt's as well, is the main logger's fatal line.
        if (!result) {
            EXPECT_EQ(result.error().logger, EarlyEnd::Logger::Main);
        }

        ::dup2(savedStderr.get(), STDERR_FILENO);
        splitStandardError(ReadFileText((dir.Path() / "display.txt").string()).value_or("?"), displayed, plainLines);
        calls = runner.Args();
        for (const auto& entry : std::filesystem::directory_iterator(parametersDir.Path())) {
            ADD_FAILURE() << "left behind: " << entry.path();
        }
        return result;
    }

    // Standard error holds the display's drawings and the plain logger's lines, which begin a line
    // with the date and time: the drawings go to drawings, the lines (without date and time) to plain.
    static void splitStandardError(const std::string& text, std::string& drawings, std::vector<std::string>& plain) {
        static const std::regex plainLine(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
        drawings.clear();
        plain.clear();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string piece = text.substr(start, end - start);
            // Off a terminal the drawings hold no line feed: one ends them before a plain line.
            if (std::regex_search(piece, plainLine)) {
                plain.push_back(piece.substr(20));
            } else {
                drawings += piece;
            }
            start = end + 1;
        }
    }

    // Every main-logger line so far, without its time.
    [[nodiscard]] std::vector<std::string> logLines() const {
        return testing::LinesWithoutTimes(ReadFileText((dir.Path() / "log.txt").string()).value_or("?"));
    }

    [[nodiscard]] std::vector<Millis> pausesSeen() const { return pauses.Pauses(); }

    // The rows of a run up to the deployment's start, given whether groups are made and the
    // resource group is created; the parameters path is the one the run used.
    [[nodiscard]] std::vector<Args> rowsUntilDeployment(bool withGroups, bool createGroup) const {
        std::vector<Args> rows = {SignIn};
        if (withGroups) {
            const Args token = testing::AccessTokenRow(graphBase);
            for (const Args& row : {token, SpIdLookup, ScimIdLookup, AppIdLookup, AppUpdate, SpIdLookup, TagAdd}) {
                rows.push_back(row);
            }
        }
        rows.push_back(GroupList);
        if (withGroups) {
            for (const Args& row : roleGroupRows()) rows.push_back(row);
        }
        if (createGroup) rows.push_back(GroupCreate);
        rows.push_back(testing::ClassicDeploymentCreateRow(Group, Template, parametersPath));
        return rows;
    }

    // The pauses of a run up to the first poll.
    [[nodiscard]] static std::vector<Millis> pausesUntilWatching(bool withGroups) {
        std::vector<Millis> want;
        // Each role group: the pause inside the group's creation, then the workflow's own.
        if (withGroups) want.insert(want.end(), 18, 3s);
        for (Millis pause : {30s, 40s, 20s, 10s}) want.push_back(pause);
        return want;
    }

    [[nodiscard]] static std::vector<std::string> startUpLines() {
        return {infoLine("Preparing for deployment..."), infoLine("Starting Deployment..."),
                infoLine("Starting Deployment Monitoring...")};
    }

    testing::TempDir dir;
    testing::TempDir parametersDir;
    testing::LocalHttpServer graph;
    testing::PauseRecorder pauses;
    testing::FakeClock clock;
    std::string graphBase;
    std::string scimTemplate;
    int jobStatus = 201;
    int schemaStatus = 204;
    UniqueFd logFile;

    bool startSignedIn = false;

    // Filled by run.
    std::string displayed;
    std::vector<std::string> plainLines;  // the plain logger's, on standard error beside the display
    std::vector<Args> calls;
    std::string parametersPath;
    bool parametersWereSecret = false;
    std::size_t pollsAnswered = 0;
    std::string displayedAtSignOut;  // what the display had drawn when the sign-out ran

private:
    void install(ScriptedRunner& runner, const Script& script) {
        runner.AnswerWhen(SignIn, script.signIn);
        runner.AnswerWhen(testing::ArgsStartWith(SignOut), ScriptedRunner::Respond([this, &script](const ProcessLaunch&) {
            std::vector<std::string> plainSoFar;
            splitStandardError(ReadFileText((dir.Path() / "display.txt").string()).value_or("?"), displayedAtSignOut,
                               plainSoFar);
            return script.signOut;
        }));
        runner.AnswerWhen({"account", "get-access-token"}, script.token);
        runner.AnswerWhen(SpIdLookup, script.spId);
        runner.AnswerWhen(ScimIdLookup, script.scimId);
        runner.AnswerWhen(AppIdLookup, script.appId);
        runner.AnswerWhen({"ad", "app", "update"}, script.appUpdate);
        runner.AnswerWhen(TagAdd, script.tagAdd);
        runner.AnswerWhen(GroupList, script.groupList);
        for (const auto& [name, outcome] : script.roleGroup) {
            runner.AnswerWhen({"ad", "group", "create", "--display-name", name}, outcome);
        }
        runner.AnswerWhen({"ad", "group", "create"}, Exited(0, "{}\n"));
        runner.AnswerWhen({"group", "create"}, script.groupCreate);
        runner.AnswerWhen(testing::ArgsStartWith({"group", "deployment", "create"}),
                          ScriptedRunner::Respond([this, &script](const ProcessLaunch& launch) {
            // The secrets are on disk, owner-only, exactly while az reads them.
            const auto& args = launch.args;
            if (args.size() > 8) parametersPath = args[8];
            struct stat info {};
            parametersWereSecret = ::stat(parametersPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                                   (info.st_mode & 07777) == 0600;
            if (script.duringDeploymentCreate) script.duringDeploymentCreate(launch);
            return script.deploymentCreate;
        }));
        // The polls come from the watcher's thread, one at a time.
        runner.AnswerWhen(testing::ArgsStartWith({"group", "deployment", "operation", "list"}), ScriptedRunner::Respond([this, &script](const ProcessLaunch&) {
            const std::size_t index = pollsAnswered++;
            if (index < script.polls.size()) return script.polls[index];
            ADD_FAILURE() << "a poll beyond the script";
            return Exited(1, "", "no more polls\n");
        }));
        runner.AnswerWhen({"group", "deployment", "show"}, script.show);
        runner.AnswerWhen(UserLookup, script.userLookup);
        runner.AnswerWhen(MemberAdd, script.memberAdd);
    }
};

TEST_F(DeployAzureTest, WithGroupsEveryRowGraphRequestPauseAndLineInOrder) {
    Script script;
    script.signIn = Exited(0, R"([{"id": "sub-1", "isDefault": true, "name": "Pay-As-You-Go", "tenantId": "tenant-1"}])");
    script.groupList = Exited(0, "other-group\nrg-vrx-old\n");  // absent: created
    script.polls = runningThen(2, SucceededPoll);

    WorkflowEnd result = run(script);
    ASSERT_TRUE(result.has_value()) << result.error().message;

    std::vector<Args> want = rowsUntilDeployment(true, true);
    for (int i = 0; i < 3; ++i) want.push_back(Poll);
    for (const Args& row : {UserLookup, MemberAdd, SignOut}) want.push_back(row);
    EXPECT_EQ(calls, want);
    EXPECT_TRUE(parametersWereSecret);
    EXPECT_TRUE(parametersPath.starts_with(parametersDir.Path().string() + "/parameters_")) << parametersPath;

    const auto requests = graph.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/beta/servicePrincipals/sp-1/synchronization/jobs");
    EXPECT_EQ(requests[0].body, "\n{ \n    \"templateId\": \"scim\"\n}");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].path,
              "/beta/servicePrincipals/sp-1/synchronization/jobs/scim.7868462e3eae47bb9d58896e03ce6c43.scim-1/schema");
    EXPECT_EQ(requests[1].body, R"({"sp": "sp-1", "scim": "scim-1"})");
    for (const auto& request : requests) {
        EXPECT_EQ(request.Header("Authorization"), "Bearer " + Token);
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
    }

    std::vector<Millis> wantPauses = pausesUntilWatching(true);
    wantPauses.insert(wantPauses.end(), 2, 10s);
    wantPauses.insert(wantPauses.end(), 328, 10ms);
    EXPECT_EQ(pausesSeen(), wantPauses);

    std::vector<std::string> lines = {infoLine("Your app VRX App is been configured for provisioning with SCIM")};
    for (const char* name : RoleGroups) {
        lines.push_back(infoLine(std::string("Created Azure Active Directory Group '") + name + "' for VRX Roles"));
    }
    for (const auto& line : startUpLines()) lines.push_back(line);
    lines.push_back(infoLine("The Template Deployment process is finished."));
    lines.push_back(infoLine(successClosing()));
    EXPECT_EQ(logLines(), lines);

    // The one drawing, at the finish, plain (standard error is no terminal here): a full bar
    // without marker at 100 %.
    EXPECT_TRUE(displayed.starts_with("Deploying: ┣┃")) << displayed;
    EXPECT_TRUE(displayed.ends_with("┃┫  100.00%")) << displayed;
    EXPECT_TRUE(fullBar(displayed)) << displayed;
    EXPECT_EQ(displayed.find_first_of("\r\n\x1b"), std::string::npos) << displayed;
    // Before anything is made, where; after the closing lines, what next.
    EXPECT_EQ(plainLines, (std::vector<std::string>{
                              "deploy-azure acts in tenant tenant-1, subscription \"Pay-As-You-Go\" (sub-1), resource "
                              "group \"rg-vrx\"",
                              "hint: Azure is still at work: quenda status --wait waits for it"}));

    // No secret in any line.
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find(Password), std::string::npos);
        EXPECT_EQ(line.find(Token), std::string::npos);
        EXPECT_EQ(line.find(PfxPassword), std::string::npos);
    }
}

TEST_F(DeployAzureTest, WithoutGroupsNoScimTagOrRoleGroups) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    Script script;  // the resource group is listed: not created

    WorkflowEnd result = run(script);
    ASSERT_TRUE(result.has_value()) << result.error().message;

    std::vector<Args> want = rowsUntilDeployment(false, false);
    for (const Args& row : {Poll, UserLookup, MemberAdd, SignOut}) want.push_back(row);
    EXPECT_EQ(calls, want);
    EXPECT_TRUE(graph.Requests().empty());

    std::vector<Millis> wantPauses = pausesUntilWatching(false);
    wantPauses.insert(wantPauses.end(), 330, 10ms);
    EXPECT_EQ(pausesSeen(), wantPauses) << "success at the first poll fills all 330 steps";

    std::vector<std::string> lines = startUpLines();
    lines.push_back(infoLine("The Template Deployment process is finished."));
    lines.push_back(infoLine(successClosing()));
    EXPECT_EQ(logLines(), lines);
    EXPECT_TRUE(displayed.ends_with("┫  100.00%")) << displayed;
}

TEST_F(DeployAzureTest, TheResourceGroupIsCreatedOnlyWhenNotListed) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    struct Case {
        const char* name;
        std::string list;
        std::string group;
        bool created;
    };
    const Case cases[] = {
        {"listed among others", "a\n" + Group + "\nb\n", Group, false},
        {"listed with a carriage return", Group + "\r\n", Group, false},
        {"a longer name only", Group + "-2\n", Group, true},
        {"empty list", "", Group, true},
        {"setting with a trailing blank", Group + "\n", Group + " ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStoreInstance().Set("RESOURCE_GROUP", c.group);
        Script script;
        script.groupList = Exited(0, c.list);
        WorkflowEnd result = run(script);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        const Args create = testing::ResourceGroupCreateRow(Location, c.group);
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[1], GroupList);
        EXPECT_EQ(calls[2] == create, c.created);
        if (c.created) {
            EXPECT_EQ(calls[3][2], "create") << "then the deployment starts";
        }
    }
}

TEST_F(DeployAzureTest, RunningPollsAdvanceTheDisplayAndShortenTheClosingFill) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    struct Case {
        const char* name;
        std::size_t running;
        std::string percent;
    };
    const Case cases[] = {
        {"after 5 running polls", 5, "100.00%"},
        {"exactly 330 running polls", 330, "100.00%"},
        // The value passes the total: the bar stays full and the fill adds nothing.
        {"after 331 running polls", 331, "100.30%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.polls = runningThen(c.running, SucceededPoll);
        WorkflowEnd result = run(script);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(pollsAnswered, c.running + 1);

        std::vector<Millis> wantPauses = pausesUntilWatching(false);
        wantPauses.insert(wantPauses.end(), c.running, 10s);
        if (c.running < 330) wantPauses.insert(wantPauses.end(), 330 - c.running, 10ms);
        EXPECT_EQ(pausesSeen(), wantPauses);
        EXPECT_TRUE(displayed.ends_with("┫  " + c.percent)) << displayed;
        EXPECT_TRUE(fullBar(displayed)) << displayed;
        EXPECT_EQ(calls.back(), SignOut);
    }
}

TEST_F(DeployAzureTest, AFailedDeploymentEndsWithItsDetailsAfterFinishingAndSigningOut) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    const std::string withMarker =
        "{\n  \"error\": {\"code\": \"DeploymentFailed\", \"message\": \"At least one resource deployment operation "
        "failed.\\r\\n Please see details\", \"details\\\":[{\\\"code\\\":\\\"Conflict\\\"}]\"}\n}\n";
    const std::string withoutMarker = "    \"error\": {\"message\": \"quota\\r\\n exceeded\"}\n";
    struct Case {
        const char* name;
        std::string description;
        std::string want;
    };
    const Case cases[] = {
        {"with the details marker", withMarker, "[{\\\"code\\\":\\\"Conflict\\\"}]\"}\n"},
        {"without the marker: the whole cleaned text", withoutMarker, "    \"error\": {\"message\": \"quota exceeded\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.polls = runningThen(1, FailedPoll);
        script.show = Exited(1, c.description, "ERROR: deployment failed\n");
        WorkflowEnd result = run(script);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.want);

        std::vector<Args> want = rowsUntilDeployment(false, false);
        for (const Args& row : {Poll, Poll, Show, SignOut}) want.push_back(row);
        EXPECT_EQ(calls, want) << "no membership after a failure; sign-out last";
        // Finished before the sign-out: the last drawing is there, at the one running step.
        EXPECT_TRUE(displayedAtSignOut.ends_with("┫  0.30%")) << displayedAtSignOut;
        EXPECT_EQ(displayed, displayedAtSignOut);
        std::vector<Millis> wantPauses = pausesUntilWatching(false);
        wantPauses.push_back(10s);
        EXPECT_EQ(pausesSeen(), wantPauses);
        EXPECT_EQ(logLines(), startUpLines());
    }
}

TEST_F(DeployAzureTest, FailuresInsideTheStatusLoopSignOutFirstAndLeaveTheDisplayUnfinished) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    struct Case {
        const char* name;
        std::vector<ProcessOutcome> polls;
        ProcessOutcome show;
        ProcessOutcome signOut;
        std::vector<Args> tail;  // the rows after the deployment's start
        std::string want;
        std::vector<std::string> errorLines;  // after the start-up lines
        bool finished;                        // the display drew its last drawing
    };
    const std::string signOutFailed = "Failed in executing the azure logout command: exit status 1";
    const Case cases[] = {
        {"the description has no error line", {FailedPoll}, Exited(0, "{\n  \"error\": null\n}\n"), Exited(0),
         {Poll, Show, SignOut}, "exit status 1", {}, false},
        {"the description cannot be read", {FailedPoll}, NotStarted("az: No such file or directory"), Exited(0),
         {Poll, Show, SignOut}, "az: No such file or directory", {}, false},
        {"the monitor's command fails", runningThen(2, Exited(1, "", "ERROR: not found\n")), Exited(0), Exited(0),
         {Poll, Poll, Poll, SignOut}, "Failed In monitoring the deployment", {}, false},
        {"the monitor's command fails and so does the sign-out", {Exited(2)}, Exited(0), Exited(1, "", "ERROR: x\n"),
         {Poll, SignOut}, "Failed In monitoring the deployment", {testing::ErrorLine(signOutFailed)}, false},
        {"a failed deployment and a failed sign-out", {FailedPoll}, Exited(0, "  \"error\": {\"message\": \"m\"}\n"),
         Exited(1), {Poll, Show, SignOut}, "  \"error\": {\"message\": \"m\"}\n", {testing::ErrorLine(signOutFailed)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.polls = c.polls;
        script.show = c.show;
        script.signOut = c.signOut;
        WorkflowEnd result = run(script);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.want);

        std::vector<Args> want = rowsUntilDeployment(false, false);
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(calls, want);
        std::vector<std::string> lines = startUpLines();
        lines.insert(lines.end(), c.errorLines.begin(), c.errorLines.end());
        EXPECT_EQ(logLines(), lines);
        EXPECT_EQ(plainLines.size(), 1u) << "where the run acts, and no next step after a failure";
        EXPECT_EQ(!displayed.empty(), c.finished) << displayed;
        EXPECT_EQ(displayedAtSignOut, displayed) << "the sign-out comes after the finish, if any";
    }
}

TEST_F(DeployAzureTest, FatalStepsBeforeWatching) {
    struct Case {
        const char* name;
        std::function<void(Script&)> change;
        std::string want;
        Args lastRow;  // the last row run; nothing after it
    };
    const Case cases[] = {
        {"sign-in fails", [](Script& s) { s.signIn = Exited(1, "", "ERROR: AADSTS50126 bad\n"); },
         "ERROR: AADSTS50126 bad\n", SignIn},
        {"the token row fails", [](Script& s) { s.token = Exited(1, "", "ERROR: no token\n"); },
         "failed in getting an access token for Graph API: ERROR: no token\n", testing::AccessTokenRow(graphBase)},
        {"the tag cannot be added", [](Script& s) { s.tagAdd = Exited(1, "", "ERROR: forbidden\n"); },
         "failed in adding a tag to sp", TagAdd},
        {"the resource groups cannot be listed", [](Script& s) { s.groupList = Exited(1, "", "ERROR: expired\n"); },
         "failed in reading all exists resource groups: ERROR: expired\n", GroupList},
        {"the resource group cannot be created",
         [](Script& s) {
             s.groupList = Exited(0, "");
             s.groupCreate = Exited(1, "", "ERROR: location not allowed\n");
         },
         "failed in creating resource group: ERROR: location not allowed\n", GroupCreate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        c.change(script);
        WorkflowEnd result = run(script);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.want);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), c.lastRow);
    }
}

TEST_F(DeployAzureTest, ScimSetUpFailuresAreFatal) {
    struct Case {
        const char* name;
        int job;
        int schema;
        bool missingTemplate;
        std::string want;
        std::size_t requests;
    };
    const std::string missing = (dir.Path() / "missing-scim.json").string();
    const Case cases[] = {
        {"job answered 200", 200, 204, false, "got unexpected http status code: 200 for creating a provision job", 1},
        {"schema answered 200", 201, 200, false, "got unexpected http status code: 200 for deploying app SCIM schmea", 2},
        {"template file missing", 201, 204, true, "open " + missing + ": No such file or directory", 0},
    };
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jobStatus = c.job;
        schemaStatus = c.schema;
        ConfigStoreInstance().Set("SCIM_TEMPLATE", c.missingTemplate ? missing : scimTemplate);
        WorkflowEnd result = run(Script{});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, c.want);
        EXPECT_EQ(calls, (std::vector<Args>{SignIn, testing::AccessTokenRow(graphBase), SpIdLookup, ScimIdLookup}));
        EXPECT_EQ(graph.Requests().size() - before, c.requests);
        before = graph.Requests().size();
        EXPECT_TRUE(logLines().empty());
    }
}

TEST_F(DeployAzureTest, ARoleGroupThatFailsIsAnErrorLineAndTheOthersFollow) {
    Script script;
    script.roleGroup["Superuser"] = Exited(1, "", "ERROR: Another object with the same value already exists.\n");
    script.roleGroup["Logs Viewer"] = NotStarted("az: No such file or directory");
    WorkflowEnd result = run(script);
    ASSERT_TRUE(result.has_value()) << result.error().message;

    const std::vector<Args> want = rowsUntilDeployment(true, false);
    EXPECT_EQ(std::vector<Args>(calls.begin(), calls.begin() + static_cast<long>(want.size())), want);
    const std::vector<Millis> wantPauses = pausesUntilWatching(true);
    const std::vector<Millis> seen = pausesSeen();
    ASSERT_GE(seen.size(), wantPauses.size());
    EXPECT_EQ(std::vector<Millis>(seen.begin(), seen.begin() + static_cast<long>(wantPauses.size())), wantPauses)
        << "every group, failed or not, is followed by both pauses";

    std::vector<std::string> groupLines;
    for (const char* name : RoleGroups) {
        const std::string n = name;
        if (n == "Superuser") {
            groupLines.push_back(testing::ErrorLine(
                "failed in creating group: Superuser: ERROR: Another object with the same value already exists.\n"));
        } else if (n == "Logs Viewer") {
            groupLines.push_back(testing::ErrorLine(
                "failed in creating group: Logs Viewer: failed in executing the azure command: az ad group create "
                "--display-name Logs Viewer --mail-nickname Logs.Viewer"));
        } else {
            groupLines.push_back(infoLine("Created Azure Active Directory Group '" + n + "' for VRX Roles"));
        }
    }
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 10), groupLines);
}

TEST_F(DeployAzureTest, DeploymentCreate) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    struct Case {
        const char* name;
        ProcessOutcome outcome;
        std::optional<std::string> fatal;  // nullopt: the run goes on and succeeds
    };
    const Case cases[] = {
        {"a deprecation warning with exit status 0 is success",
         Exited(0, "", "WARNING: This command has been deprecated and will be removed.\n"), std::nullopt},
        // With exit status 0 already excused, "deprecated" in a real failure excuses nothing.
        {"a failure mentioning deprecated is fatal",
         Exited(1, "", "ERROR: the parameter is deprecated and the template is invalid\n"),
         "ERROR: the parameter is deprecated and the template is invalid\n"},
        {"the template file is missing", Exited(2, "", "ERROR: [Errno 2] No such file or directory: '/app/x'\n"),
         "ERROR: [Errno 2] No such file or directory: '/app/x'\n"},
        {"az cannot start", NotStarted("az: No such file or directory"),
         "failed in executing the azure command: az group deployment create --resource-group rg-vrx --template-file "
         "/app/azure_vrx_template.json --parameters <path> --no-wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.deploymentCreate = c.outcome;
        WorkflowEnd result = run(script);
        EXPECT_TRUE(parametersWereSecret);
        if (!c.fatal) {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            EXPECT_EQ(calls.back(), SignOut);
            continue;
        }
        ASSERT_FALSE(result.has_value());
        std::string want = *c.fatal;
        if (const auto at = want.find("<path>"); at != std::string::npos) want.replace(at, 6, parametersPath);
        EXPECT_EQ(result.error().message, want);
        EXPECT_EQ(calls, rowsUntilDeployment(false, false)) << "nothing after the failed start";
        EXPECT_TRUE(logLines().empty());
        EXPECT_TRUE(pausesSeen().empty());
    }
}

TEST_F(DeployAzureTest, ParametersThatCannotBeWrittenAreFatalBeforeTheDeployment) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    const std::string missingDir = (parametersDir.Path() / "absent").string();
    ConfigStoreInstance().Set("PARAMETERS_PATH", missingDir);
    WorkflowEnd result = run(Script{});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "open " + missingDir + "/parameters_*.json: No such file or directory");
    EXPECT_EQ(calls, (std::vector<Args>{SignIn, GroupList}));
}

TEST_F(DeployAzureTest, InterruptedWhileTheDeploymentStartsTheParametersFileIsGone) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    Script script;
    script.duringDeploymentCreate = [](const ProcessLaunch&) { RaiseInterruptForTest(SIGINT); };
    // What the runner reports for a child it stopped on an interrupt.
    script.deploymentCreate = Exited(0);
    script.deploymentCreate.exitCode = -1;
    script.deploymentCreate.termSignal = SIGTERM;
    script.deploymentCreate.interrupted = true;
    WorkflowEnd result = run(script);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "interrupted");
    EXPECT_TRUE(parametersWereSecret);
    EXPECT_FALSE(std::filesystem::exists(parametersPath));
    EXPECT_EQ(calls, rowsUntilDeployment(false, false));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(DeployAzureTest, ClosingStepFailuresAreErrorLinesAndTheRunSucceeds) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    Script script;
    script.userLookup = Exited(1, "", "ERROR: user not found\n");
    script.signOut = NotStarted("az: No such file or directory");
    WorkflowEnd result = run(script);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    std::vector<Args> want = rowsUntilDeployment(false, false);
    for (const Args& row : {Poll, UserLookup, SignOut}) want.push_back(row);
    EXPECT_EQ(calls, want);
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{
                  testing::ErrorLine("ERROR: user not found\n"),
                  testing::ErrorLine("Failed in executing the azure logout command: az: No such file or directory")}));
}

TEST_F(DeployAzureTest, SignedInAlreadyTheSignInRowIsSkipped) {
    ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
    startSignedIn = true;
    WorkflowEnd result = run(Script{});
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), GroupList);
}

// The graph dialect looks for the deployment until it is listed, in place of the 30, 40, 20 and
// 10 s pauses, for at most the 100 s they took; then it watches it, listed or not.
TEST_F(DeployAzureTest, GraphLooksForTheDeploymentUntilListedInPlaceOfTheFixedPauses) {
    const std::string admins = "5a4db0c5-0000-4000-8000-000000000021";
    const std::string user = "5a4db0c5-0000-4000-8000-000000000031";
    const Args show = testing::GraphDeploymentShowRow(Group, "azure_vrx_template");
    const ProcessOutcome notListed = Exited(3, "", "ERROR: (DeploymentNotFound) Deployment 'azure_vrx_template' could "
                                                   "not be found.\n");
    struct Case {
        const char* name;
        std::size_t unlisted;  // shows before the one that finds it
        std::vector<Millis> wantBeforeWatching;
    };
    const Case cases[] = {
        {"listed at once", 0, {}},
        {"listed at the third look", 2, {1s, 2s}},
        // 1 + 2 + 4 + 8 + 16 + 30 + 30 s, and the last cut to what is left of 100 s.
        {"never listed", 20, {1s, 2s, 4s, 8s, 16s, 30s, 30s, 9s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "graph");
        ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "session");
        ConfigStoreInstance().Set("CREATE_GROUPS_VRX", false);
        AzureCLIInstance().resetForTest();
        pauses.Clear();
        std::size_t shows = 0;
        ScriptedRunner runner;
        runner.AnswerWhen(testing::SessionCheckRow(), Exited(0));
        runner.AnswerWhen(GroupList, Exited(0, Group + "\n"));
        runner.AnswerWhen(testing::GraphProviderStateRow("Microsoft.AAD"), Exited(0, "Registered\n"));
        runner.AnswerWhen(testing::GraphServicePrincipalOfAppLookupRow("2565bd9d-da50-47d4-8b85-4c97f669dc36"),
                          Exited(0, "sp-dc\n"));
        runner.AnswerWhen(testing::GraphGroupIdLookupRow("AAD DC Administrators"), Exited(0, admins + "\n"));
        runner.AnswerWhen(testing::ArgsStartWith({"deployment", "group", "create"}), Exited(0));
        runner.AnswerWhen(testing::ArgsStartWith(show), ScriptedRunner::Respond([&](const ProcessLaunch&) {
            return shows++ < c.unlisted ? notListed : Exited(0, "{}\n");
        }));
        runner.AnswerWhen(testing::GraphDeploymentOperationListRow(Group, "azure_vrx_template"), SucceededPoll);
        runner.AnswerWhen(testing::GraphUserIdLookupRow(Admin), Exited(0, user + "\n"));
        runner.AnswerWhen(testing::GraphGroupMemberCheckRow(admins, user), Exited(0, "true\n"));

        WorkflowEnd result = RunDeployAzure();
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(shows, std::min<std::size_t>(c.unlisted + 1, c.wantBeforeWatching.size() + 1));
        // Then the closing fill: the deployment succeeded at its first look.
        std::vector<Millis> want = c.wantBeforeWatching;
        want.insert(want.end(), 330, 10ms);
        EXPECT_EQ(pausesSeen(), want);
        const auto args = runner.Args();
        const auto watched = std::find(args.begin(), args.end(),
                                       Args(testing::GraphDeploymentOperationListRow(Group, "azure_vrx_template")));
        EXPECT_NE(watched, args.end());
    }
}


}  // namespace
}  // namespace quenda
