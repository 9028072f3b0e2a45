// quenda's graph dialect against the stateful sandbox answering as Azure does while it catches up
// with what was just made, refuses for now and sheds load: each case is one way in which a real
// tenant's answers come later than the rows that take every first answer for the last word expect.
// Pauses step quenda-fast's made-up clock; QUENDA_FAST_PAUSE_LOG shows which were asked for.

#include "e2e/sandbox_tenant.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <sstream>

namespace quenda {
namespace {

namespace azure_lag {

using nlohmann::json;
using namespace e2e;  // the tenant's names: App, Domain, RoleGroups...

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pauses quenda-fast logged, in milliseconds, in order.
std::vector<long> pausesIn(const fs::path& log) {
    std::vector<long> pauses;
    std::istringstream in(readAll(log));
    for (long ms = 0; in >> ms;) pauses.push_back(ms);
    return pauses;
}

// Each az call's arguments, in order, joined by blanks.
std::vector<std::string> azCalls(const Tenant& tenant) {
    std::vector<std::string> calls;
    std::istringstream in(readAll(tenant.Dir() / "az-calls.jsonl"));
    for (std::string line; std::getline(in, line);) {
        const json call = json::parse(line, nullptr, false);
        std::string words;
        for (const auto& arg : call.value("argv", json::array())) words += (words.empty() ? "" : " ") + arg.get<std::string>();
        calls.push_back(words);
    }
    return calls;
}

bool tagged(const json& servicePrincipal, const std::string& tag) {
    const json tags = servicePrincipal.value("tags", json::array());
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The application deploy-app registers: one of its name, made from the template, set up, its one
// service principal tagged.
void expectOneApplication(const Tenant& t) {
    const auto apps = t.Named("applications", App);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_TRUE(apps.front().contains("applicationTemplateId"));
    EXPECT_EQ(apps.front().value("multiTenant", false), true);
    // app.url, or the management server's address once the SCIM set-up has run.
    EXPECT_TRUE(apps.front().value("homepage", std::string()).starts_with("https://203.0.113.9/")) << apps.front().dump();
    const auto sps = t.Named("servicePrincipals", App);
    ASSERT_EQ(sps.size(), 1u);
    EXPECT_TRUE(tagged(sps.front(), "WindowsAzureActiveDirectoryIntegratedApp")) << sps.front().dump();
}

void expectProvisioned(const Tenant& t) {
    const json jobs = t.Server()["synchronization_jobs"];
    ASSERT_EQ(jobs.size(), 1u) << jobs.dump(2);
    EXPECT_TRUE(jobs[0].value("schema", false)) << jobs.dump(2);
    const auto sps = t.Named("servicePrincipals", App);
    ASSERT_EQ(sps.size(), 1u);
    EXPECT_TRUE(tagged(sps.front(), "WindowsAzureActiveDirectoryOnPremApp")) << sps.front().dump();
}

struct Lagging {
    std::string name;
    std::map<std::string, std::string> azure;  // the sandbox az's steering
    sandbox::GraphLag graph;                  // the Graph stand-in's
    std::function<void(Tenant&)> arrange;
    std::vector<std::vector<std::string>> steps;  // each must end with exit status 0
    std::function<void(const Tenant&, const std::vector<testing::RunResult>&)> check;
};

void runLagging(const Lagging& c) {
    Tenant tenant(false, c.graph);
    for (const auto& [name, value] : c.azure) tenant.SetVariable(name, value);
    tenant.SetVariable("QUENDA_FAST_PAUSE_LOG", (tenant.Dir() / "pauses.log").string());
    ASSERT_NO_FATAL_FAILURE(c.arrange(tenant));
    std::vector<testing::RunResult> results;
    for (const auto& step : c.steps) {
        results.push_back(tenant.Quenda(step));
        ASSERT_EQ(results.back().exitCode, 0) << Failed(step.front(), results.back());
        EXPECT_EQ(results.back().out.find("level=error"), std::string::npos) << results.back().out;
    }
    c.check(tenant, results);
}

TEST(AzureLag, EachWayAzureAnswersLaterIsWaitedOutWithoutASecondObject) {
    using Steps = std::vector<std::vector<std::string>>;
    const std::map<std::string, std::string> lagTwoReads = {{"QUENDA_SANDBOX_LAG_READS", "2"}};
    const Lagging cases[] = {
        // The update right after the instantiation met a 404 and ended the first run; a re-run
        // then listed no application of the name and made a second one.
        {"a new application and service principal are not shown at once", lagTwoReads, {}, [](Tenant&) {},
         Steps{{"deploy-app"}, {"deploy-app"}},
         [](const Tenant& t, const std::vector<testing::RunResult>& runs) {
             expectOneApplication(t);
             EXPECT_NE(runs[0].out.find("yet (404)"), std::string::npos) << runs[0].out;
         }},
        {"the instantiation answers 404 while it makes both",
         {{"QUENDA_SANDBOX_LAG_READS", "2"}, {"QUENDA_SANDBOX_INSTANTIATE", "not-found"}}, {}, [](Tenant&) {},
         Steps{{"deploy-app"}},
         [](const Tenant& t, const std::vector<testing::RunResult>& runs) {
             expectOneApplication(t);
             EXPECT_NE(runs[0].out.find("rather than making it again"), std::string::npos) << runs[0].out;
         }},
        // Unlisted, the administrators' group was not found for the membership, and the next
        // run made Domain Controller Services' service principal again, which Azure refuses.
        {"groups and service principals made are listed only after a while", lagTwoReads, {}, [](Tenant&) {},
         Steps{{"deploy-app"}, {"deploy-azure", "--create-groups"}, {"deploy-azure", "--create-groups"}},
         [](const Tenant& t, const std::vector<testing::RunResult>&) {
             expectOneApplication(t);
             expectProvisioned(t);
             for (const char* group : RoleGroups) EXPECT_EQ(t.Named("groups", group).size(), 1u) << group;
             EXPECT_EQ(t.Named("servicePrincipals", "Domain Controller Services").size(), 1u);
             const auto admins = t.Named("groups", "AAD DC Administrators");
             ASSERT_EQ(admins.size(), 1u);
             EXPECT_EQ(admins.front().value("members", json::array()).size(), 1u);
         }},
        // Refused for now, each got the permission hint and ended the run.
        {"the synchronization calls are refused for now", {}, {.refusals = 2}, [](Tenant& t) { MakeTemplateApp(t); },
         Steps{{"deploy-azure", "--create-groups"}},
         [](const Tenant& t, const std::vector<testing::RunResult>& runs) {
             expectProvisioned(t);
             EXPECT_EQ(runs[0].err.find("hint: Microsoft Graph refused"), std::string::npos) << runs[0].err;
         }},
        {"a new job is not there at once for its schema", {}, {.lagReads = 2}, [](Tenant& t) { MakeTemplateApp(t); },
         Steps{{"deploy-azure", "--create-groups"}},
         [](const Tenant& t, const std::vector<testing::RunResult>&) { expectProvisioned(t); }},
        // The pause Graph asks for is the one made.
        {"Graph throttles, naming its pause", {}, {.throttled = 2, .retryAfterSeconds = 7},
         [](Tenant& t) { MakeTemplateApp(t); }, Steps{{"deploy-azure", "--create-groups"}},
         [](const Tenant& t, const std::vector<testing::RunResult>&) {
             expectProvisioned(t);
             const auto pauses = pausesIn(t.Dir() / "pauses.log");
             EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 7000L), 2);
         }},
        // az shows no Retry-After: the growing pause.
        {"az rest is throttled", {{"QUENDA_SANDBOX_THROTTLE", "sp-tag-read,sp-tag-write"}}, {}, [](Tenant&) {},
         Steps{{"deploy-app"}}, [](const Tenant& t, const std::vector<testing::RunResult>&) { expectOneApplication(t); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runLagging(c);
    }
}

// What the fixed pauses stood for is polled for, and what the deployment does not need runs while
// Azure starts it: the deployment is started before the SCIM set-up and the role groups, and the
// only pauses left are the watch's own.
TEST(AzureLag, DeployAzureStartsTheDeploymentFirstAndPausesOnlyToWatchIt) {
    Tenant tenant;
    MakeTemplateApp(tenant);
    const fs::path log = tenant.Dir() / "pauses.log";
    tenant.SetVariable("QUENDA_FAST_PAUSE_LOG", log.string());
    const testing::RunResult result = tenant.Quenda({"deploy-azure", "--create-groups"});
    ASSERT_EQ(result.exitCode, 0) << Failed("deploy-azure", result);
    expectProvisioned(tenant);

    const auto calls = azCalls(tenant);
    auto first = [&](const std::string& start) {
        return std::find_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(start); }) -
               calls.begin();
    };
    const auto started = first("deployment group create");
    ASSERT_LT(started, static_cast<long>(calls.size()));
    EXPECT_LT(started, first("account get-access-token"));
    EXPECT_LT(started, first("ad group create --display-name Operator"));
    EXPECT_LT(first("ad group create --display-name Logs Viewer"), first("deployment operation group list"));

    // The sandbox's deployment runs for three looks: one 10 s pause after each, then the bar's
    // closing fill of 10 ms steps; no 30, 40, 20 or 3 s pause, and no 10 s before the first look.
    const auto pauses = pausesIn(log);
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 10000L), 3) << readAll(log);
    for (long fixed : {30000L, 40000L, 20000L, 3000L}) {
        EXPECT_EQ(std::count(pauses.begin(), pauses.end(), fixed), 0) << fixed << "\n" << readAll(log);
    }
    // The texts of the start-up stay, in their order.
    const std::size_t preparing = result.out.find("Preparing for deployment...");
    const std::size_t starting = result.out.find("Starting Deployment...");
    const std::size_t monitoring = result.out.find("Starting Deployment Monitoring...");
    ASSERT_NE(monitoring, std::string::npos) << result.out;
    EXPECT_LT(preparing, result.out.find("is been configured for provisioning with SCIM"));
    EXPECT_LT(result.out.find("for VRX Roles"), starting);
    EXPECT_LT(starting, monitoring);
}

}  // namespace azure_lag

}  // namespace
}  // namespace quenda
