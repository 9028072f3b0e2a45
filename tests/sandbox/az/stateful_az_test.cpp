// The sandbox's az in its stateful mode, run as a program over a temporary tenant: the rows
// quenda runs, in both argument forms, and the failures it can be asked for.

#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace stateful_az_test {
namespace {

using Args = std::vector<std::string>;

class StatefulAzTest : public ::testing::Test {
protected:
    testing::RunResult az(const Args& args, std::map<std::string, std::string> extra = {}) {
        testing::RunRequest request;
        request.program = testing::FakeToolsDir() + "/az";
        request.args = args;
        request.clearEnvironment = true;
        request.env["QUENDA_SANDBOX_DIR"] = dir.Path().string();
        for (auto& [name, value] : extra) request.env[name] = value;
        return testing::RunBinary(request);
    }
    // Runs a call that must succeed and hands back its standard output.
    std::string ok(const Args& args, std::map<std::string, std::string> extra = {}) {
        auto result = az(args, std::move(extra));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }
    void signIn() { ok({"login", "-u", "ada.admin@example.org", "-p", "pw"}); }
    // An application with its service principal, made in the classic form; returns the sp id.
    std::string appWithPrincipal() {
        ok({"ad", "app", "create", "--display-name", "App", "--available-to-other-tenants", "true", "--homepage",
            "https://a/", "--reply-urls", "https://a/"});
        const std::string appId = ok({"ad", "app", "list", "--display-name", "App", "--query", "[].objectId", "-o", "tsv"});
        ok({"ad", "sp", "create", "--id", appId.substr(0, appId.size() - 1)});
        std::string sp = ok({"ad", "sp", "list", "--display-name", "App", "--query", "[0].objectId", "-o", "tsv"});
        return sp.substr(0, sp.size() - 1);
    }

    testing::TempDir dir;
};

TEST_F(StatefulAzTest, RowsNeedASignInAndAccountShowTellsWhetherThereIsOne) {
    auto before = az({"account", "show", "--output", "none"});
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_EQ(before.err, "Please run 'az login' to setup account.\n");
    EXPECT_EQ(az({"group", "list", "--query", "[].name", "-o", "tsv"}).exitCode, 1);

    auto login = az({"login", "-u", "ada.admin@example.org", "-p", "pw"});
    EXPECT_EQ(login.exitCode, 0);
    EXPECT_EQ(login.err, "");  // any standard-error text fails the classic sign-in
    EXPECT_NE(login.out.find("\"name\": \"ada.admin@example.org\""), std::string::npos) << login.out;
    auto after = az({"account", "show", "--output", "none"});
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_EQ(after.out, "");

    EXPECT_EQ(ok({"ad", "user", "show", "--id", "ada.admin@example.org", "--query", "displayName", "--output", "tsv"}),
              "Ada Admin\n");
    ok({"logout"});
    EXPECT_EQ(az({"account", "show", "--output", "none"}).exitCode, 1);
}

TEST_F(StatefulAzTest, SignInRefusesAWrongPasswordWithAzuresText) {
    auto result = az({"login", "-u", "a@example.org", "-p", "wrong"}, {{"QUENDA_SANDBOX_PASSWORD", "right"}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Error validating credentials due to invalid username or password"), std::string::npos);
    auto graph = az({"login", "-u", "a@example.org", "-p", "right"},
                    {{"QUENDA_SANDBOX_PASSWORD", "right"}, {"QUENDA_SANDBOX_DIALECT", "graph"}});
    EXPECT_EQ(graph.exitCode, 0);
    EXPECT_TRUE(graph.err.starts_with("WARNING: ")) << graph.err;
}

TEST_F(StatefulAzTest, BothDialectsLookUpTheSameObjects) {
    signIn();
    const std::string sp = appWithPrincipal();
    struct Case {
        const char* name;
        Args args;
        std::string want;
    };
    const std::string appId = ok({"ad", "app", "list", "--display-name", "App", "--query", "[].id", "-o", "tsv"});
    const Case cases[] = {
        {"classic app ids", {"ad", "app", "list", "--display-name", "App", "--query", "[].objectId", "--output", "tsv"}, appId},
        {"graph sp ids", {"ad", "sp", "list", "--display-name", "App", "--query", "[].id", "-o", "tsv"}, sp + "\n"},
        {"graph first sp id", {"ad", "sp", "list", "--display-name", "App", "--query", "[0].id", "-o", "tsv"}, sp + "\n"},
        {"no such app", {"ad", "app", "list", "--display-name", "Nope", "--query", "[0].objectId", "-o", "tsv"}, ""},
        {"graph user id", {"ad", "user", "list", "--upn", "ada.admin@example.org", "--query", "[].id", "-o", "tsv"},
         ok({"ad", "user", "list", "--upn", "ada.admin@example.org", "--query", "[].objectId", "-o", "tsv"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ok(c.args), c.want);
    }
    // The SCIM id is the application's appId, not its object id.
    const std::string scim =
        ok({"ad", "sp", "list", "--display-name", "App", "--query", "[0].servicePrincipalNames[0]", "-o", "tsv"});
    EXPECT_NE(scim, appId);
    EXPECT_EQ(scim.size(), appId.size());
}

TEST_F(StatefulAzTest, TagsAddUpThroughBothForms) {
    signIn();
    const std::string sp = appWithPrincipal();
    ok({"ad", "sp", "update", "--id", sp, "--add", "tags", "First"});
    const std::string url = "https://graph.microsoft.com/v1.0/servicePrincipals/" + sp;
    EXPECT_EQ(ok({"rest", "--method", "GET", "--url", url, "--resource", "https://graph.microsoft.com", "--query",
                  "tags", "--output", "json"}),
              "[\n  \"First\"\n]\n");
    EXPECT_EQ(ok({"rest", "--method", "PATCH", "--url", url, "--resource", "https://graph.microsoft.com", "--headers",
                  "Content-Type=application/json", "--body", R"({"tags":["First","Second"]})"}),
              "");
    EXPECT_EQ(ok({"ad", "sp", "list", "--display-name", "App", "--query", "[0].tags[1]", "-o", "tsv"}), "Second\n");
}

TEST_F(StatefulAzTest, AStrictDialectRefusesTheOtherFormLikeItsReleases) {
    signIn();
    struct Case {
        const char* name;
        const char* dialect;
        Args args;
        int want;
    };
    const Case cases[] = {
        {"classic create in graph", "graph",
         {"ad", "app", "create", "--display-name", "A", "--available-to-other-tenants", "true", "--homepage", "u",
          "--reply-urls", "u"},
         2},
        {"graph create in classic", "classic",
         {"ad", "app", "create", "--display-name", "A", "--sign-in-audience", "AzureADMultipleOrgs",
          "--web-home-page-url", "u", "--web-redirect-uris", "u"},
         2},
        {"graph create in graph", "graph",
         {"ad", "app", "create", "--display-name", "A", "--sign-in-audience", "AzureADMultipleOrgs",
          "--web-home-page-url", "u", "--web-redirect-uris", "u"},
         0},
        {"sp tag add in graph", "graph", {"ad", "sp", "update", "--id", "x", "--add", "tags", "t"}, 2},
        {"both forms in both", "both",
         {"ad", "app", "create", "--display-name", "B", "--available-to-other-tenants", "true", "--homepage", "u",
          "--reply-urls", "u"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = az(c.args, {{"QUENDA_SANDBOX_DIALECT", c.dialect}});
        EXPECT_EQ(result.exitCode, c.want) << result.err;
        if (c.want == 2) {
            EXPECT_NE(result.err.find("unrecognized arguments"), std::string::npos) << result.err;
        }
    }
}

TEST_F(StatefulAzTest, ADeploymentRunsForSomePollsThenLeavesTheManagedDomain) {
    signIn();
    const auto templateFile = dir.Path() / "tpl" / "azure_vrx_template.json";
    std::filesystem::create_directories(templateFile.parent_path());
    std::ofstream(templateFile) << R"({"parameters":{"domainName":{"type":"string"},"location":{"type":"string"}}})";
    std::ofstream(dir.Path() / "p.json")
        << R"({"parameters":{"domainName":{"value":"aadds.example.org"},"location":{"value":"westeurope"}}})";
    EXPECT_EQ(az({"group", "deployment", "create", "--resource-group", "rg", "--template-file", templateFile.string(),
                  "--parameters", (dir.Path() / "p.json").string(), "--no-wait"})
                  .exitCode,
              3);  // no resource group yet
    ok({"group", "create", "-l", "westeurope", "-n", "rg"});
    EXPECT_EQ(ok({"group", "list", "--query", "[].name", "-o", "tsv"}), "rg\n");
    auto created = az({"deployment", "group", "create", "--resource-group", "rg", "--template-file",
                       templateFile.string(), "--parameters", "@" + (dir.Path() / "p.json").string(), "--no-wait"},
                      {{"QUENDA_SANDBOX_RUNNING_POLLS", "2"}});
    EXPECT_EQ(created.exitCode, 0) << created.err;

    const Args poll = {"group", "deployment", "operation", "list", "--resource-group", "rg", "--name",
                       "azure_vrx_template"};
    for (const char* want : {"Running", "Running", "Succeeded"}) {
        SCOPED_TRACE(want);
        auto result = az(poll);
        EXPECT_EQ(result.exitCode, 0);
        // The watcher reads the state on a line of its own, followed by a comma.
        EXPECT_NE(result.out.find(std::string("\"provisioningState\": \"") + want + "\",\n"), std::string::npos)
            << result.out;
        EXPECT_NE(result.err.find("deprecated"), std::string::npos);  // the old command group warns
    }
    const std::string id = ok({"resource", "list", "--resource-group", "rg", "--resource-type",
                               "Microsoft.AAD/domainServices", "--name", "aadds.example.org", "--query", "[].id",
                               "--output", "tsv"});
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(ok({"resource", "show", "--ids", id.substr(0, id.size() - 1), "--query",
                  "properties.ldapsSettings.externalAccessIpAddress", "--output", "tsv"}),
              "20.50.0.4\n");
    // The deployment made the administrators' group, which the administrator can now join.
    const std::string user = ok({"ad", "user", "list", "--upn", "ada.admin@example.org", "--query", "[].objectId",
                                 "-o", "tsv"});
    ok({"ad", "group", "member", "add", "-g", "AAD DC Administrators", "--member-id", user.substr(0, user.size() - 1)});
}

TEST_F(StatefulAzTest, AFailedDeploymentDescribesItsErrorAndRowsFailOnDemand) {
    signIn();
    std::ofstream(dir.Path() / "t.json") << R"({"parameters":{"domainName":{"type":"string"}}})";
    std::ofstream(dir.Path() / "p.json") << R"({"parameters":{"domainName":{"value":"d.example.org"}}})";
    ok({"group", "create", "-l", "westeurope", "-n", "rg"});
    ok({"deployment", "group", "create", "--resource-group", "rg", "--template-file", (dir.Path() / "t.json").string(),
        "--parameters", "@" + (dir.Path() / "p.json").string(), "--no-wait"},
       {{"QUENDA_SANDBOX_RUNNING_POLLS", "0"}, {"QUENDA_SANDBOX_DEPLOYMENT", "fail"}});
    EXPECT_NE(ok({"deployment", "operation", "group", "list", "--resource-group", "rg", "--name", "t"})
                  .find("\"provisioningState\": \"Failed\","),
              std::string::npos);
    const std::string show = ok({"deployment", "group", "show", "--resource-group", "rg", "--name", "t"});
    bool errorLine = false;
    std::istringstream lines(show);
    for (std::string line; std::getline(lines, line);) {
        errorLine = errorLine || (line.find("error") != std::string::npos && line.find("message") != std::string::npos &&
                                  line.find("\\\"details\\\":") != std::string::npos);
    }
    EXPECT_TRUE(errorLine) << show;

    auto failed = az({"group", "list", "--query", "[].name", "-o", "tsv"}, {{"QUENDA_SANDBOX_FAIL", "sign-in,rg-list"}});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("rg-list"), std::string::npos);
    EXPECT_EQ(az({"group", "list"}, {{"QUENDA_SANDBOX_FAIL", "sign-in"}}).exitCode, 0);
}

// The row names are what tests and the demo fail on demand: each command must stand for the
// row it answers, in both words of the deployment commands, and `az sandbox rows` must list
// every one of them.
TEST_F(StatefulAzTest, EachRowFailsOnDemandUnderItsOwnName) {
    struct Case {
        const char* row;
        Args args;
    };
    const Case cases[] = {
        {"sign-in", {"login", "-u", "a@example.org", "-p", "pw"}},
        {"sign-out", {"logout"}},
        {"account-show", {"account", "show"}},
        {"graph-token", {"account", "get-access-token"}},
        {"app-create", {"ad", "app", "create", "--display-name", "A"}},
        {"app-id-lookup", {"ad", "app", "list", "--display-name", "A"}},
        {"app-update", {"ad", "app", "update", "--id", "x"}},
        {"sp-create", {"ad", "sp", "create", "--id", "x"}},
        {"sp-id-lookup", {"ad", "sp", "list", "--display-name", "A", "--query", "[].id"}},
        {"first-sp-id-lookup", {"ad", "sp", "list", "--display-name", "A", "--query", "[0].id"}},
        {"sp-scim-id-lookup", {"ad", "sp", "list", "--display-name", "A", "--query", "[0].servicePrincipalNames[0]"}},
        {"sp-tag-add", {"ad", "sp", "update", "--id", "x", "--add", "tags", "t"}},
        {"sp-tag-read", {"rest", "--method", "GET", "--url", "u"}},
        {"sp-tag-write", {"rest", "--method", "PATCH", "--url", "u"}},
        {"group-create", {"ad", "group", "create", "--display-name", "G", "--mail-nickname", "g"}},
        {"user-id-lookup", {"ad", "user", "list", "--upn", "a@example.org"}},
        {"group-member-add", {"ad", "group", "member", "add", "-g", "G", "--member-id", "x"}},
        {"user-display-name-lookup", {"ad", "user", "show", "--id", "x"}},
        {"rg-list", {"group", "list"}},
        {"rg-create", {"group", "create", "-l", "westeurope", "-n", "rg"}},
        {"deployment-create", {"group", "deployment", "create", "-g", "rg", "--template-file", "t.json"}},
        {"deployment-create", {"deployment", "group", "create", "-g", "rg", "--template-file", "t.json"}},
        {"deployment-operation-list", {"group", "deployment", "operation", "list", "-g", "rg", "-n", "d"}},
        {"deployment-operation-list", {"deployment", "operation", "group", "list", "-g", "rg", "-n", "d"}},
        {"deployment-show", {"group", "deployment", "show", "-g", "rg", "-n", "d"}},
        {"deployment-show", {"deployment", "group", "show", "-g", "rg", "-n", "d"}},
        {"domain-services-id-lookup", {"resource", "list"}},
        {"secure-ldap-address-lookup", {"resource", "show", "--ids", "x"}},
    };
    std::string rows;
    std::string previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto result = az(c.args, {{"QUENDA_SANDBOX_FAIL", c.row}});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(std::string("fail the row '") + c.row + "'"), std::string::npos) << result.err;
        if (c.row != previous) rows += std::string(c.row) + "\n";
        previous = c.row;
    }
    EXPECT_EQ(ok({"sandbox", "rows"}), rows);
}

}  // namespace
}  // namespace stateful_az_test
}  // namespace quenda
