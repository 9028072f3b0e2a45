// quenda's graph dialect against the stateful sandbox answering as Azure does today: each case
// is one way in which a real tenant differs from what the old rows expected.

#include "server/vrx_server.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/sample_config.hpp"
#include "support/fixtures/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace quenda {
namespace {

namespace todays_azure {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string App = "VRX Sandbox App";
const std::string Admin = "admin@sandbox.onmicrosoft.com";
const std::string AdminPassword = "sandbox-only-password";
const std::string AccessKey = "sandbox-access-key";
const std::string Domain = "aadds.sandbox.example";
const char* const RoleGroups[] = {"Operator", "Editor",  "Reports Manager", "Superuser",  "Owner",
                                  "NSX Role", "Viewer", "Monitor",         "Logs Viewer"};

// A tenant of the sandbox's az, its Graph stand-in and management server, all in the graph
// dialect, and a configuration naming them; the administrator signed in to az beforehand.
class Tenant {
public:
    explicit Tenant(bool graphForbidden = false) : server_(serverOptions(dir_.Path().string(), graphForbidden)) {
        fs::create_directory(home());
        fs::create_directory(dir_.Path() / "parameters");
        templatePath_ = (fs::path(testing::SourceDir()) / "share/quenda/templates/aadds-ldaps.json").string();
        writeConfig();
        EXPECT_EQ(Az({"login", "-u", Admin, "-p", AdminPassword, "--output", "none"}).exitCode, 0);
    }

    [[nodiscard]] fs::path home() const { return dir_.Path() / "home"; }

    // The template under another name, for the deployment's name to come from.
    void UseTemplateNamed(const std::string& name) {
        const fs::path copy = dir_.Path() / name;
        fs::copy_file(templatePath_, copy);
        templatePath_ = copy.string();
        writeConfig();
    }

    [[nodiscard]] testing::RunResult Quenda(std::vector<std::string> args) const {
        return testing::RunBinary({testing::FastQuendaBinary(), std::move(args), environment(), true, ""});
    }
    [[nodiscard]] testing::RunResult Az(std::vector<std::string> args) const {
        return testing::RunBinary({testing::FakeToolsDir() + "/az", std::move(args), environment(), true, ""});
    }

    [[nodiscard]] json TenantFile() const {
        std::ifstream in(dir_.Path() / "azure.json");
        return json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    }
    [[nodiscard]] json Server() const { return server_.State(); }
    [[nodiscard]] std::string GraphBase() const { return "http://127.0.0.1:" + std::to_string(server_.Port()); }

    // The objects of one of the tenant's lists with that display name.
    [[nodiscard]] std::vector<json> Named(const char* list, const std::string& name) const {
        std::vector<json> found;
        for (const auto& element : TenantFile().value(list, json::array())) {
            if (element.value("displayName", "") == name) found.push_back(element);
        }
        return found;
    }

private:
    // The management server and Graph stand-in of today, over this tenant's folder.
    static sandbox::VrxServerOptions serverOptions(const std::string& azureDir, bool graphForbidden) {
        sandbox::VrxServerOptions options;
        options.mode = sandbox::VrxMode::Stateful;
        options.accessKey = AccessKey;
        options.azureDir = azureDir;
        options.dialect = sandbox::Dialect::Graph;
        options.graphForbidden = graphForbidden;
        return options;
    }

    void writeConfig() const {
        const testing::ConfigValues run = {
            {"AZURE_ADMIN_LOGIN_NAME", Admin},
            {"AZURE_ADMIN_LOGIN_PASSWORD", AdminPassword},
            {"AZ_CLI_DIALECT", "graph"},
            {"AZURE_LOGIN_MODE", "session"},
            {"APP_NAME", App},
            {"app.url", "https://203.0.113.9/"},
            {"DOMAIN_NAME", Domain},
            {"DEPLOYMENT_TEMPLATE", templatePath_},
            {"SCIM_TEMPLATE", (fs::path(testing::SourceDir()) / "share/quenda/templates/scim-schema.json").string()},
            {"PARAMETERS_PATH", (dir_.Path() / "parameters").string()},
            {"GRAPH_BASE_ADDRESS", GraphBase()},
            {"VRX.IP_ADDRESS", "127.0.0.1"},
            {"VRX.PORT", std::to_string(server_.Port())},
            {"VRX.KEY", AccessKey},
        };
        std::ofstream(home() / "deployment.json") << testing::ConfigJsonText(testing::SampleConfig(run));
    }

    [[nodiscard]] std::map<std::string, std::optional<std::string>> environment() const {
        return {{"HOME", home().string()},
                {"PATH", testing::FakeToolsDir() + ":/usr/bin:/bin"},
                {"QUENDA_SANDBOX_DIR", dir_.Path().string()},
                {"QUENDA_SANDBOX_DIALECT", "graph"},
                {"LANG", "C.UTF-8"}};
    }

    testing::TempDir dir_;
    sandbox::VrxServer server_;
    std::string templatePath_;
};

std::string failed(const std::string& step, const testing::RunResult& result) {
    return step + " exit " + std::to_string(result.exitCode) + "\n" + result.out + result.err;
}

// The whole job, each subcommand's exit status checked.
void runAll(const Tenant& tenant) {
    for (const std::vector<std::string>& step :
         std::vector<std::vector<std::string>>{{"deploy-app"}, {"deploy-azure", "--create-groups"}, {"deploy-vrx"}}) {
        auto result = tenant.Quenda(step);
        ASSERT_EQ(result.exitCode, 0) << failed(step.front(), result);
    }
}

// What a tenant holds after a whole run that worked: one of each object, the managed domain
// with its prerequisites, the schema uploaded to the job Graph made, and the directory entry
// at the replica set's address.
void expectDeployed(const Tenant& tenant) {
    ASSERT_EQ(tenant.Named("applications", App).size(), 1u);
    ASSERT_EQ(tenant.Named("servicePrincipals", App).size(), 1u);
    EXPECT_EQ(tenant.Named("servicePrincipals", "Domain Controller Services").size(), 1u);
    for (const char* group : RoleGroups) EXPECT_EQ(tenant.Named("groups", group).size(), 1u) << group;
    const auto admins = tenant.Named("groups", "AAD DC Administrators");
    ASSERT_EQ(admins.size(), 1u);
    EXPECT_EQ(admins.front().value("members", json::array()).size(), 1u);
    const json server = tenant.Server();
    ASSERT_EQ(server["synchronization_jobs"].size(), 1u) << server.dump(2);
    EXPECT_EQ(server["synchronization_jobs"][0].value("schema", false), true) << server.dump(2);
    ASSERT_EQ(server["active_directory_server"].size(), 1u) << server.dump(2);
    EXPECT_EQ(server["active_directory_server"][0].value("address", ""), "20.50.0.4");
}

// What a first managed domain needs and a template does not make, made beforehand so that a
// case meets only its own finding.
void makePrerequisites(const Tenant& t) {
    ASSERT_EQ(t.Az({"provider", "register", "--namespace", "Microsoft.AAD", "--wait"}).exitCode, 0);
    ASSERT_EQ(t.Az({"ad", "sp", "create", "--id", "2565bd9d-da50-47d4-8b85-4c97f669dc36"}).exitCode, 0);
    ASSERT_EQ(t.Az({"ad", "group", "create", "--display-name", "AAD DC Administrators", "--mail-nickname",
                    "AADDCAdministrators"})
                  .exitCode,
              0);
}

// An application that can be provisioned, made as Graph's documentation makes one.
void makeTemplateApp(const Tenant& t) {
    ASSERT_EQ(t.Az({"rest", "--method", "POST", "--url",
                    t.GraphBase() + "/v1.0/applicationTemplates/8adf8e6e-67b2-4cf2-a259-e3dc5476c621/instantiate",
                    "--body", R"({"displayName":")" + App + R"("})"})
                  .exitCode,
              0);
}

struct Finding {
    std::string name;
    std::function<void(Tenant&)> arrange;
    std::vector<std::vector<std::string>> steps;  // each must end with exit status 0
    std::function<void(const Tenant&, const testing::RunResult& last)> check;
    bool graphForbidden = false;
};

void runFinding(const Finding& f) {
    Tenant tenant(f.graphForbidden);
    ASSERT_NO_FATAL_FAILURE(f.arrange(tenant));
    testing::RunResult last;
    for (const auto& step : f.steps) {
        last = tenant.Quenda(step);
        if (!f.graphForbidden) {
            ASSERT_EQ(last.exitCode, 0) << failed(step.front(), last);
        }
    }
    f.check(tenant, last);
}

// One case a way in which today's Azure differs from what the old rows expected; each case
// arranges the rest, so that rows which miss its point fail it.
TEST(TodaysAzure, EachFindingHolds) {
    using Steps = std::vector<std::vector<std::string>>;
    const Finding findings[] = {
        {"the job's id is the tenant's, from Graph's answer", [](Tenant& t) { makeTemplateApp(t); },
         Steps{{"deploy-azure", "--create-groups"}},
         [](const Tenant& t, const testing::RunResult&) {
             const json jobs = t.Server()["synchronization_jobs"];
             ASSERT_EQ(jobs.size(), 1u);
             EXPECT_TRUE(jobs[0].value("schema", false));
         }},
        {"only an application from the non-gallery template offers the SCIM template", [](Tenant&) {},
         Steps{{"deploy-app"}, {"deploy-azure", "--create-groups"}},
         [](const Tenant& t, const testing::RunResult&) {
             ASSERT_EQ(t.Named("applications", App).size(), 1u);
             EXPECT_TRUE(t.Named("applications", App).front().contains("applicationTemplateId"));
             EXPECT_EQ(t.Server()["synchronization_jobs"].size(), 1u);
         }},
        {"the administrator's core.output is table",
         [](Tenant& t) {
             makePrerequisites(t);
             ASSERT_EQ(t.Az({"config", "set", "core.output=table"}).exitCode, 0);
         },
         Steps{{"deploy-azure"}},
         [](const Tenant& t, const testing::RunResult&) {
             // Watched to its end, not taken for finished at the first look.
             const json deployments = t.TenantFile().value("deployments", json::array());
             ASSERT_EQ(deployments.size(), 1u);
             EXPECT_EQ(deployments[0].value("provisioningState", ""), "Succeeded");
         }},
        {"the secure-LDAP address is a replica set's",
         [](Tenant& t) { makePrerequisites(t); }, Steps{{"deploy-azure"}, {"deploy-vrx"}},
         [](const Tenant& t, const testing::RunResult&) {
             const json entries = t.Server()["active_directory_server"];
             ASSERT_EQ(entries.size(), 1u);
             EXPECT_EQ(entries[0].value("address", ""), "20.50.0.4");
         }},
        {"az names a deployment up to the template's last dot",
         [](Tenant& t) {
             makePrerequisites(t);
             t.UseTemplateNamed("aadds.ldaps.json");
         },
         Steps{{"deploy-azure"}},
         [](const Tenant& t, const testing::RunResult&) {
             const json deployments = t.TenantFile().value("deployments", json::array());
             ASSERT_EQ(deployments.size(), 1u);
             EXPECT_EQ(deployments[0].value("provisioningState", ""), "Succeeded");
         }},
        {"--display-name matches prefixes",
         [](Tenant& t) {
             ASSERT_EQ(t.Az({"ad", "app", "create", "--display-name", App + " (test)"}).exitCode, 0);
             ASSERT_EQ(t.Az({"ad", "group", "create", "--display-name", "Viewer 2", "--mail-nickname", "Viewer2"})
                           .exitCode,
                       0);
         },
         Steps{{"deploy-app"}, {"deploy-azure", "--create-groups"}},
         [](const Tenant& t, const testing::RunResult&) {
             ASSERT_EQ(t.Named("applications", App + " (test)").size(), 1u);
             EXPECT_NE(t.Named("applications", App + " (test)").front().value("homepage", json()),
                       "https://203.0.113.9/vrx/")
                 << "the look-alike is left alone";
             EXPECT_EQ(t.Named("groups", "Viewer").size(), 1u);
             EXPECT_EQ(t.Named("groups", "Viewer 2").size(), 1u);
         }},
        {"a first managed domain needs what its template does not make", [](Tenant&) {}, Steps{{"deploy-azure"}},
         [](const Tenant& t, const testing::RunResult&) {
             EXPECT_EQ(t.Named("servicePrincipals", "Domain Controller Services").size(), 1u);
             const auto admins = t.Named("groups", "AAD DC Administrators");
             ASSERT_EQ(admins.size(), 1u);
             EXPECT_EQ(admins.front().value("members", json::array()).size(), 1u);
         }},
        {"display names are not unique", [](Tenant&) {}, Steps{{"deploy-app"}, {"deploy-app"}},
         [](const Tenant& t, const testing::RunResult&) {
             EXPECT_EQ(t.Named("applications", App).size(), 1u);
             EXPECT_EQ(t.Named("servicePrincipals", App).size(), 1u);
         }},
        {"Graph refuses the synchronization calls", [](Tenant& t) { makeTemplateApp(t); },
         Steps{{"deploy-azure", "--create-groups"}},
         [](const Tenant&, const testing::RunResult& last) {
             EXPECT_EQ(last.exitCode, 1);
             EXPECT_NE(last.err.find("hint: Microsoft Graph refused the synchronization request (403)"),
                       std::string::npos)
                 << last.err;
             EXPECT_NE(last.err.find("Synchronization.ReadWrite.All"), std::string::npos) << last.err;
         },
         true},
    };
    for (const auto& f : findings) {
        SCOPED_TRACE(f.name);
        runFinding(f);
    }
}

// From an empty tenant, with the administrator's core.output at table, a template named with
// two dots and look-alike objects present: the whole job, as an administrator runs it.
TEST(TodaysAzure, TheWholeJobWorksFromAnEmptyTenant) {
    Tenant tenant;
    ASSERT_EQ(tenant.Az({"config", "set", "core.output=table"}).exitCode, 0);
    tenant.UseTemplateNamed("aadds.ldaps.json");
    ASSERT_EQ(tenant.Az({"ad", "app", "create", "--display-name", App + " (test)"}).exitCode, 0);
    ASSERT_EQ(tenant.Az({"ad", "group", "create", "--display-name", "AAD DC Administrators (old)", "--mail-nickname",
                         "old"})
                  .exitCode,
              0);
    runAll(tenant);
    if (HasFatalFailure()) return;
    expectDeployed(tenant);
    EXPECT_TRUE(tenant.Named("groups", "AAD DC Administrators (old)").front().value("members", json::array()).empty());
}

// Display names are not unique: a second run must find what the first made.
TEST(TodaysAzure, ASecondRunReusesWhatTheFirstMade) {
    Tenant tenant;
    runAll(tenant);
    if (HasFatalFailure()) return;
    for (const std::vector<std::string>& step :
         std::vector<std::vector<std::string>>{{"deploy-app"}, {"deploy-azure", "--create-groups"}}) {
        auto result = tenant.Quenda(step);
        ASSERT_EQ(result.exitCode, 0) << failed(step.front(), result);
        EXPECT_NE(result.out.find("exists already"), std::string::npos) << result.out;
        // Nothing refused either: the administrator is a member already, and stays one.
        EXPECT_EQ(result.out.find("level=error"), std::string::npos) << result.out;
    }
    expectDeployed(tenant);
}

}  // namespace todays_azure

}  // namespace
}  // namespace quenda
