// The sandbox's az in its stateful mode, run as a program over a temporary tenant: the rows
// quenda runs, in both argument forms, and the failures it can be asked for.

#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
using Env = std::map<std::string, std::string>;
using nlohmann::json;

const std::string DcServices = "2565bd9d-da50-47d4-8b85-4c97f669dc36";
const std::string Graph = "https://graph.microsoft.com";
const std::string NonGalleryInstantiate =
    Graph + "/v1.0/applicationTemplates/8adf8e6e-67b2-4cf2-a259-e3dc5476c621/instantiate";
const Env Today = {{"QUENDA_SANDBOX_DIALECT", "graph"}};

Env plus(Env env, const Env& more) {
    for (const auto& [name, value] : more) env[name] = value;
    return env;
}

// The output's lines, without their ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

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
        {"app-instantiate",
         {"rest", "--method", "POST", "--url", "https://graph.microsoft.com/v1.0/applicationTemplates/t/instantiate"}},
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
        {"group-lookup", {"ad", "group", "list", "--filter", "displayName eq 'G'"}},
        {"user-id-lookup", {"ad", "user", "list", "--upn", "a@example.org"}},
        {"group-member-add", {"ad", "group", "member", "add", "-g", "G", "--member-id", "x"}},
        {"group-member-check", {"ad", "group", "member", "check", "-g", "G", "--member-id", "x"}},
        {"user-display-name-lookup", {"ad", "user", "show", "--id", "x"}},
        {"provider-show", {"provider", "show", "--namespace", "Microsoft.AAD"}},
        {"provider-register", {"provider", "register", "--namespace", "Microsoft.AAD", "--wait"}},
        {"dc-services-sp-lookup", {"ad", "sp", "list", "--filter", "appId eq '" + DcServices + "'", "--query", "[].id"}},
        {"dc-services-sp-create", {"ad", "sp", "create", "--id", DcServices}},
        {"rg-list", {"group", "list"}},
        {"rg-create", {"group", "create", "-l", "westeurope", "-n", "rg"}},
        {"deployment-create", {"group", "deployment", "create", "-g", "rg", "--template-file", "t.json"}},
        {"deployment-create", {"deployment", "group", "create", "-g", "rg", "--template-file", "t.json"}},
        {"deployment-operation-list", {"group", "deployment", "operation", "list", "-g", "rg", "-n", "d"}},
        {"deployment-operation-list", {"deployment", "operation", "group", "list", "-g", "rg", "-n", "d"}},
        {"deployment-show", {"group", "deployment", "show", "-g", "rg", "-n", "d"}},
        {"deployment-show", {"deployment", "group", "show", "-g", "rg", "-n", "d"}},
        {"domain-services-id-lookup", {"resource", "list", "-g", "rg"}},
        {"secure-ldap-address-lookup", {"resource", "show", "--ids", "x"}},
        {"managed-domain-show", {"resource", "show", "--ids", "x", "--api-version", "2022-12-01"}},
        {"secure-ldap-certificate-upload",
         {"rest", "--method", "patch", "--url",
          "/subscriptions/s/resourceGroups/rg/providers/Microsoft.AAD/domainServices/d?api-version=2022-12-01"}},
        {"config-set", {"config", "set", "core.output=table"}},
        {"config-unset", {"config", "unset", "core.output"}},
        {"location-list", {"account", "list-locations", "--query", "[].name", "-o", "tsv"}},
        {"account-list", {"account", "list", "--output", "json"}},
        {"managed-domain-list", {"resource", "list", "--resource-type", "Microsoft.AAD/domainServices"}},
        {"provider-resource-types", {"provider", "show", "--namespace", "Microsoft.AAD", "--query", "resourceTypes"}},
        {"caller-permissions",
         {"rest", "--method", "get", "--url",
          "/subscriptions/{subscriptionId}/resourceGroups/rg/providers/Microsoft.Authorization/permissions"}},
        {"directory-roles",
         {"rest", "--method", "get", "--url", Graph + "/v1.0/me/transitiveMemberOf/microsoft.graph.directoryRole"}},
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

// ---- today's Azure (the graph dialect) ----

TEST_F(StatefulAzTest, LookUpsTakeODataFiltersAndTodayMatchDisplayNamesByPrefix) {
    signIn();
    for (const char* name : {"O'Brien App", "O'Brien App Two"}) {
        ok({"ad", "app", "create", "--display-name", name, "--sign-in-audience", "AzureADMyOrg"}, Today);
    }
    const auto apps = linesOf(ok({"ad", "app", "list", "--query", "[].id", "-o", "tsv"}, Today));
    const auto appIds = linesOf(ok({"ad", "app", "list", "--query", "[].appId", "-o", "tsv"}, Today));
    ASSERT_EQ(apps.size(), 2u);
    const std::string sp = linesOf(ok({"ad", "sp", "create", "--id", appIds[0], "--query", "id", "-o", "tsv"}))[0];
    std::vector<std::string> groups;
    for (const char* name : {"Ops", "Ops Two"}) {
        groups.push_back(linesOf(ok({"ad", "group", "create", "--display-name", name, "--mail-nickname", "ops",
                                     "--query", "id", "-o", "tsv"}))[0]);
    }
    const std::string user = linesOf(ok({"ad", "user", "list", "--query", "[0].id", "-o", "tsv"}))[0];
    const std::string quoted = "displayName eq 'O''Brien App'";
    struct Case {
        const char* name;
        const char* dialect;
        Args args;
        int exit;
        std::string want;  // standard output, or standard error when the call fails
    };
    const Case cases[] = {
        {"filter: the whole name, a quote doubled", "graph",
         {"ad", "app", "list", "--filter", quoted, "--query", "[].id", "-o", "tsv"}, 0, apps[0] + "\n"},
        {"display name: a prefix today", "graph",
         {"ad", "app", "list", "--display-name", "O'Brien", "--query", "[].id", "--output", "tsv"}, 0,
         apps[0] + "\n" + apps[1] + "\n"},
        {"display name: the whole name in classic", "classic",
         {"ad", "app", "list", "--display-name", "O'Brien", "--query", "[].objectId", "-o", "tsv"}, 0, ""},
        {"display name: the whole name in both", "both",
         {"ad", "app", "list", "--display-name", "O'Brien", "--query", "[].id", "-o", "tsv"}, 0, ""},
        {"display name and filter both apply", "graph",
         {"ad", "app", "list", "--display-name", "O'Brien App T", "--filter", quoted, "--query", "[].id", "-o", "tsv"},
         0, ""},
        {"a principal by its application's id", "graph",
         {"ad", "sp", "list", "--filter", "appId eq '" + appIds[0] + "'", "--query", "[].id", "-o", "tsv"}, 0,
         sp + "\n"},
        {"a principal's SCIM name by filter", "graph",
         {"ad", "sp", "list", "--filter", quoted, "--query", "[0].servicePrincipalNames[0]", "-o", "tsv"}, 0,
         appIds[0] + "\n"},
        {"a group by filter", "graph",
         {"ad", "group", "list", "--filter", "displayName eq 'Ops'", "--query", "[].id", "-o", "tsv"}, 0,
         groups[0] + "\n"},
        {"groups by prefix today", "graph",
         {"ad", "group", "list", "--display-name", "Ops", "--query", "[].id", "-o", "tsv"}, 0,
         groups[0] + "\n" + groups[1] + "\n"},
        {"a group by its whole name in classic", "classic",
         {"ad", "group", "list", "--display-name", "Ops", "--query", "[].objectId", "-o", "tsv"}, 0, groups[0] + "\n"},
        {"a clause outside eq on displayName or appId", "graph",
         {"ad", "app", "list", "--filter", "startswith(displayName,'O')"}, 1, "ERROR: Invalid filter clause\n"},
        {"groups have no appId", "graph", {"ad", "group", "list", "--filter", "appId eq 'x'"}, 1,
         "ERROR: Invalid filter clause\n"},
        {"member add: a unique prefix, today", "graph",
         {"ad", "group", "member", "add", "-g", "Ops T", "--member-id", user}, 0, ""},
        {"member add: an ambiguous prefix", "graph", {"ad", "group", "member", "add", "-g", "Op", "--member-id", user},
         1, "ERROR: More than one group match the name of 'Op'. Please use the object id\n"},
        {"member add: no prefix in classic", "classic",
         {"ad", "group", "member", "add", "-g", "Ops T", "--member-id", user}, 1,
         "ERROR: No group matches the name of 'Ops T'\n"},
        {"member add: by object id", "graph", {"ad", "group", "member", "add", "-g", groups[0], "--member-id", user},
         0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = az(c.args, {{"QUENDA_SANDBOX_DIALECT", c.dialect}});
        EXPECT_EQ(result.exitCode, c.exit) << result.err;
        EXPECT_EQ(c.exit == 0 ? result.out : result.err, c.want);
    }
}

TEST_F(StatefulAzTest, TheNonGalleryTemplateMakesAnApplicationWithItsPrincipalEachTime) {
    signIn();
    const Args instantiate = {"rest", "--method", "POST", "--url", NonGalleryInstantiate, "--resource", Graph,
                              "--headers", "Content-Type=application/json", "--body", R"({"displayName":"VRX App"})"};
    const auto made = nlohmann::json::parse(ok(instantiate, Today));
    const auto& app = made["application"];
    const auto& sp = made["servicePrincipal"];
    EXPECT_EQ(app["displayName"], "VRX App");
    EXPECT_EQ(app["signInAudience"], "AzureADMyOrg");
    EXPECT_EQ(app["web"]["homePageUrl"], nullptr);
    EXPECT_EQ(app["applicationTemplateId"], "8adf8e6e-67b2-4cf2-a259-e3dc5476c621");
    EXPECT_EQ(sp["applicationTemplateId"], app["applicationTemplateId"]);
    EXPECT_EQ(sp["appId"], app["appId"]);
    EXPECT_EQ(sp["servicePrincipalNames"], nlohmann::json::array({app["appId"]}));
    EXPECT_EQ(sp["displayName"], "VRX App");
    EXPECT_NE(sp["id"], app["id"]);
    EXPECT_EQ(ok({"ad", "sp", "list", "--filter", "displayName eq 'VRX App'", "--query", "[].id", "-o", "tsv"}, Today),
              sp["id"].get<std::string>() + "\n");

    // Names are not unique: a second call makes a second pair, as app and group creates do.
    const auto again = nlohmann::json::parse(ok(instantiate, Today));
    EXPECT_NE(again["application"]["id"], app["id"]);
    ok({"ad", "group", "create", "--display-name", "VRX App", "--mail-nickname", "vrx"}, Today);
    ok({"ad", "group", "create", "--display-name", "VRX App", "--mail-nickname", "vrx"}, Today);
    for (const char* list : {"app", "sp", "group"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(linesOf(ok({"ad", list, "list", "--filter", "displayName eq 'VRX App'", "--query", "[].id", "-o",
                              "tsv"},
                             Today))
                      .size(),
                  2u);
    }

    // The address and audience come afterwards, by update.
    const std::string id = app["id"];
    EXPECT_EQ(ok({"ad", "app", "update", "--id", id, "--sign-in-audience", "AzureADMultipleOrgs", "--web-home-page-url",
                  "https://203.0.113.9/vrx/", "--web-redirect-uris", "https://203.0.113.9/vrx/"},
                 Today),
              "");
    EXPECT_EQ(ok({"ad", "app", "list", "--filter", "displayName eq 'VRX App'", "--query", "[0].signInAudience", "-o",
                  "tsv"},
                 Today),
              "AzureADMultipleOrgs\n");
    EXPECT_EQ(ok({"ad", "app", "list", "--filter", "displayName eq 'VRX App'", "--query", "[0].web.homePageUrl", "-o",
                  "tsv"},
                 Today),
              "https://203.0.113.9/vrx/\n");
    struct Case {
        const char* name;
        const char* dialect;
        Args args;
        int exit;
        std::string err;
    };
    const Case refused[] = {
        {"another template", "graph",
         {"rest", "--method", "POST", "--url",
          Graph + "/v1.0/applicationTemplates/4602d0b4-76bb-404b-bca9-2652e1a39c6d/instantiate", "--resource", Graph,
          "--body", R"({"displayName":"X"})"},
         1,
         "ERROR: Not Found({\"error\":{\"code\":\"Request_ResourceNotFound\",\"message\":\"Resource "
         "'4602d0b4-76bb-404b-bca9-2652e1a39c6d' does not exist or one of its queried reference-property objects are "
         "not present.\"}})\n"},
        {"a body without a name", "graph", {"rest", "--method", "POST", "--url", NonGalleryInstantiate, "--body", "{}"},
         1, ""},
        {"an unknown audience", "graph", {"ad", "app", "update", "--id", id, "--sign-in-audience", "Everyone"}, 2,
         "ERROR: argument --sign-in-audience: invalid choice: 'Everyone'\n"},
        {"no audience on update in classic", "classic",
         {"ad", "app", "update", "--id", id, "--sign-in-audience", "AzureADMultipleOrgs"}, 2,
         "ERROR: unrecognized arguments: --sign-in-audience\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto result = az(c.args, {{"QUENDA_SANDBOX_DIALECT", c.dialect}});
        EXPECT_EQ(result.exitCode, c.exit);
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        }
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(linesOf(ok({"ad", "app", "list", "--query", "[].id", "-o", "tsv"})).size(), 2u);  // nothing else made
}

// A new object is unseen by its first reads as Graph's replication leaves it: by id it answers
// 404 (in each row's form), and lists leave it out, each call counting one, across calls.
TEST_F(StatefulAzTest, OnDemandANewObjectIsUnseenByItsFirstReads) {
    signIn();
    const Env lag = plus(Today, {{"QUENDA_SANDBOX_LAG_READS", "2"}});
    const Args instantiate = {"rest", "--method", "POST", "--url", NonGalleryInstantiate, "--resource", Graph,
                              "--body", R"({"displayName":"VRX App"})"};
    const auto made = nlohmann::json::parse(ok(instantiate, lag));
    const std::string app = made["application"]["id"];
    const std::string sp = made["servicePrincipal"]["id"];
    const Args update = {"ad", "app", "update", "--id", app, "--sign-in-audience", "AzureADMultipleOrgs"};
    const Args appList = {"ad", "app", "list", "--filter", "displayName eq 'VRX App'", "--query", "[].id", "-o", "tsv"};
    auto unseen = az(update, Today);
    EXPECT_EQ(unseen.exitCode, 1);
    EXPECT_EQ(unseen.err, "ERROR: Resource '" + app +
                              "' does not exist or one of its queried reference-property objects are not present.\n");
    EXPECT_EQ(ok(appList, Today), "");  // the second read
    EXPECT_EQ(ok(update, Today), "");
    EXPECT_EQ(ok(appList, Today), app + "\n");

    const Args tags = {"rest", "--method", "GET", "--url", Graph + "/v1.0/servicePrincipals/" + sp, "--resource", Graph,
                       "--query", "tags", "--output", "json"};
    for (int read = 0; read < 2; ++read) {
        auto hidden = az(tags, Today);
        EXPECT_EQ(hidden.exitCode, 1);
        EXPECT_TRUE(hidden.err.starts_with("ERROR: Not Found({\"error\":{\"code\":\"Request_ResourceNotFound\""))
            << hidden.err;
    }
    EXPECT_EQ(ok(tags, Today), "[]\n");

    const auto group = nlohmann::json::parse(
        ok({"ad", "group", "create", "--display-name", "Viewer", "--mail-nickname", "Viewer"}, lag));
    const std::string groupId = group["id"];
    EXPECT_EQ(az({"ad", "group", "member", "check", "-g", groupId, "--member-id", "u"}, Today).exitCode, 1);
    EXPECT_EQ(ok({"ad", "group", "list", "--filter", "displayName eq 'Viewer'", "--query", "[].id", "-o", "tsv"}, Today),
              "");
    EXPECT_EQ(ok({"ad", "group", "list", "--filter", "displayName eq 'Viewer'", "--query", "[].id", "-o", "tsv"}, Today),
              groupId + "\n");
    // Made without the variable, an object is seen at once.
    ok({"ad", "group", "create", "--display-name", "Editor", "--mail-nickname", "Editor"}, Today);
    EXPECT_EQ(linesOf(ok({"ad", "group", "list", "--filter", "displayName eq 'Editor'", "--query", "[].id", "-o", "tsv"},
                         Today))
                  .size(),
              1u);
}

// The instantiation that answers 404 while it makes both objects, and a row's first call
// throttled, each as az prints them.
TEST_F(StatefulAzTest, OnDemandTheInstantiationAnswers404AndRowsAreThrottledOnce) {
    signIn();
    const Args instantiate = {"rest", "--method", "POST", "--url", NonGalleryInstantiate, "--resource", Graph,
                              "--body", R"({"displayName":"VRX App"})"};
    auto notFound = az(instantiate, plus(Today, {{"QUENDA_SANDBOX_INSTANTIATE", "not-found"}}));
    EXPECT_EQ(notFound.exitCode, 1);
    EXPECT_TRUE(notFound.err.starts_with("ERROR: Not Found(")) << notFound.err;
    for (const char* list : {"app", "sp"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(linesOf(ok({"ad", list, "list", "--filter", "displayName eq 'VRX App'", "--query", "[].id", "-o",
                              "tsv"},
                             Today))
                      .size(),
                  1u);
    }

    const Env throttled = plus(Today, {{"QUENDA_SANDBOX_THROTTLE", "group-lookup,sp-tag-read"}});
    const Args groups = {"ad", "group", "list", "--query", "[].id", "-o", "tsv"};
    auto first = az(groups, throttled);
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(first.err, "ERROR: Too many requests are being made: retry after some time.\n");
    EXPECT_EQ(az(groups, throttled).exitCode, 0);
    const std::string sp = linesOf(ok({"ad", "sp", "list", "--query", "[].id", "-o", "tsv"}, Today)).front();
    const Args tags = {"rest", "--method", "GET", "--url", Graph + "/v1.0/servicePrincipals/" + sp, "--resource", Graph,
                       "--query", "tags"};
    auto rest = az(tags, throttled);
    EXPECT_EQ(rest.exitCode, 1);
    EXPECT_TRUE(rest.err.starts_with("ERROR: Too Many Requests({\"error\":{\"code\":\"TooManyRequests\"")) << rest.err;
    EXPECT_EQ(az(tags, throttled).exitCode, 0);
}

// A first managed domain as today's Azure sees it: the provider registered, Microsoft's Domain
// Controller Services principal and the administrators' group made beforehand; a deployment
// makes none of them, and a domain deployed without the last two is there but unhealthy.
TEST_F(StatefulAzTest, AManagedDomainTodayNeedsItsPrerequisites) {
    signIn();
    ok({"group", "create", "-l", "westeurope", "-n", "rg"}, Today);
    const std::string templateFile =
        dir.Write("domain.v2.json", R"({"parameters":{"domainName":{"type":"string"},"location":{"type":"string"}},
            "resources":[{"type":"Microsoft.Network/virtualNetworks","name":"vnet"},
                         {"type":"Microsoft.AAD/domainServices","name":"[parameters('domainName')]"}]})")
            .string();
    const std::string parameters =
        "@" + dir.Write("p.json", R"({"parameters":{"domainName":{"value":"aadds.example.org"},
                                                   "location":{"value":"westeurope"}}})")
                  .string();
    const Env quick = plus(Today, {{"QUENDA_SANDBOX_RUNNING_POLLS", "0"}});
    auto deploy = [&](const Args& extra) {
        Args args = {"deployment", "group", "create", "-g", "rg", "--template-file", templateFile, "--parameters",
                     parameters, "--no-wait"};
        args.insert(args.end(), extra.begin(), extra.end());
        return az(args, quick);
    };
    // Each deployment runs to its end on its first look.
    auto deployed = [&](const std::string& name) {
        return ok({"deployment", "operation", "group", "list", "-g", "rg", "-n", name, "--query",
                   "[1].properties.provisioningState", "-o", "tsv"},
                  quick);
    };
    const Args state = {"provider", "show", "--namespace", "Microsoft.AAD", "--query", "registrationState", "-o", "tsv"};

    EXPECT_EQ(ok(state, Today), "NotRegistered\n");
    // Where Azure does not register the provider itself.
    auto unregistered = az({"deployment", "group", "create", "-g", "rg", "--template-file", templateFile,
                            "--parameters", parameters, "--no-wait"},
                           plus(quick, {{"QUENDA_SANDBOX_PROVIDER_REGISTRATION", "manual"}}));
    EXPECT_EQ(unregistered.exitCode, 1);
    EXPECT_EQ(unregistered.err,
              "ERROR: (MissingSubscriptionRegistration) The subscription is not registered to use namespace "
              "'Microsoft.AAD'. See https://aka.ms/rps-not-found for how to register subscriptions.\n");
    EXPECT_EQ(az({"deployment", "group", "show", "-g", "rg", "-n", "domain.v2"}, Today).exitCode, 3);  // nothing started
    auto registered = az({"provider", "register", "--namespace", "Microsoft.AAD", "--wait"}, Today);
    EXPECT_EQ(registered.exitCode, 0);
    EXPECT_EQ(registered.out + registered.err, "");
    EXPECT_EQ(ok(state, Today), "Registered\n");

    // Without --name the deployment is named after the file, up to its last dot.
    ASSERT_EQ(deploy({}).exitCode, 0);
    EXPECT_EQ(deployed("domain.v2"), "Succeeded\n");
    const std::string id =
        linesOf(ok({"resource", "list", "-g", "rg", "--resource-type", "Microsoft.AAD/domainServices", "--query",
                    "[].id", "-o", "tsv"},
                   Today))[0];
    auto domain = [&](const std::string& query) {
        return ok({"resource", "show", "--ids", id, "--query", query, "--output", "tsv"}, Today);
    };
    const std::string address =
        "properties.replicaSets[0].externalAccessIpAddress || properties.ldapsSettings.externalAccessIpAddress";
    EXPECT_EQ(domain(address), "");
    EXPECT_EQ(domain("properties.replicaSets[0].serviceStatus"), "Failed\n");
    EXPECT_EQ(domain("properties.replicaSets[0].healthAlerts[].id"), "AADDS102\nSANDBOX-DC-ADMINS\n");
    auto noGroup = az({"ad", "group", "member", "add", "-g", "AAD DC Administrators", "--member-id", "x"}, Today);
    EXPECT_EQ(noGroup.exitCode, 1);
    EXPECT_EQ(noGroup.err, "ERROR: No group matches the name of 'AAD DC Administrators'\n");

    // Microsoft's application has no object in the tenant, yet its principal can be made, once.
    const Args lookUp = {"ad", "sp", "list", "--filter", "appId eq '" + DcServices + "'", "--query", "[].id", "-o", "tsv"};
    EXPECT_EQ(ok(lookUp, Today), "");
    EXPECT_EQ(ok({"ad", "sp", "create", "--id", DcServices, "--query", "displayName", "-o", "tsv"}, Today),
              "Domain Controller Services\n");
    EXPECT_EQ(linesOf(ok(lookUp, Today)).size(), 1u);
    auto twice = az({"ad", "sp", "create", "--id", DcServices}, Today);
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_EQ(twice.err, "ERROR: Another object with the same value for property servicePrincipalNames already exists.\n");
    EXPECT_EQ(az({"ad", "sp", "create", "--id", DcServices}).exitCode, 1);  // the classic answers know no such app

    const std::string admins = linesOf(ok({"ad", "group", "create", "--display-name", "AAD DC Administrators",
                                           "--mail-nickname", "AADDCAdministrators", "--query", "id", "-o", "tsv"},
                                          Today))[0];
    const std::string user = linesOf(ok({"ad", "user", "list", "--query", "[0].id", "-o", "tsv"}, Today))[0];
    ok({"ad", "group", "member", "add", "-g", admins, "--member-id", user}, Today);

    // Deployed again with both in place, the same domain is healthy and has its address.
    ASSERT_EQ(deploy({"--name", "second"}).exitCode, 0);
    EXPECT_EQ(deployed("second"), "Succeeded\n");
    EXPECT_EQ(domain(address), "20.50.0.4\n");
    EXPECT_EQ(domain("properties.ldapsSettings.externalAccessIpAddress"), "");  // today's API has none there
    EXPECT_EQ(domain("properties.replicaSets[0].serviceStatus"), "Running\n");
    EXPECT_EQ(domain("properties.replicaSets[0].healthAlerts"), "");
    EXPECT_EQ(domain("properties.replicaSets[0].subnetId"),
              "/subscriptions/5a4db0c5-5b5c-4000-8000-000000000001/resourceGroups/rg/providers/Microsoft.Network/"
              "virtualNetworks/domain-services-vnet/subnets/domain-services-subnet\n");
    EXPECT_EQ(domain("properties.ldapsSettings.ldaps"), "Enabled\n");
    EXPECT_FALSE(domain("properties.ldapsSettings.certificateThumbprint").empty());
    EXPECT_EQ(linesOf(ok({"ad", "group", "list", "--display-name", "AAD DC", "--query", "[].id", "-o", "tsv"}, Today)),
              std::vector<std::string>{admins});  // the deployment made no second group

    const std::string show = ok({"sandbox", "show"}, Today);
    EXPECT_NE(show.find("  resource provider Microsoft.AAD: Registered\n"), std::string::npos) << show;
    EXPECT_NE(show.find("Microsoft.AAD/domainServices 'aadds.example.org', secure LDAP at 20.50.0.4, service Running\n"),
              std::string::npos)
        << show;
}

// A template deployment registers the providers its resources use; a registration of its own
// may take several looks before it is done, unless az waits for it.
TEST_F(StatefulAzTest, ADeploymentRegistersItsProvidersAndARegistrationTakesItsLooks) {
    signIn();
    ok({"group", "create", "-l", "westeurope", "-n", "rg"}, Today);
    const std::string templateFile =
        dir.Write("t.json", R"({"parameters":{"domainName":{"type":"string"},"location":{"type":"string"}},
            "resources":[{"type":"Microsoft.AAD/domainServices","apiVersion":"2022-12-01","name":"d"}]})")
            .string();
    const std::string parameters = "@" + dir.Write("p.json", R"({"parameters":{"domainName":{"value":"aadds.example.org"},
                                                   "location":{"value":"westeurope"}}})")
                                             .string();
    const Args state = {"provider", "show", "--namespace", "Microsoft.AAD", "--query", "registrationState", "-o", "tsv"};
    EXPECT_EQ(ok(state, Today), "NotRegistered\n");
    ok({"deployment", "group", "create", "-g", "rg", "--template-file", templateFile, "--parameters", parameters,
        "--no-wait"},
       Today);
    EXPECT_EQ(ok(state, Today), "Registered\n");

    ok({"provider", "register", "--namespace", "Microsoft.Other"}, plus(Today, {{"QUENDA_SANDBOX_REGISTRATION_LOOKS", "2"}}));
    const Args other = {"provider", "show", "--namespace", "Microsoft.Other", "--query", "registrationState", "-o", "tsv"};
    EXPECT_EQ(ok(other, Today), "Registering\n");
    EXPECT_EQ(ok(other, Today), "Registering\n");
    EXPECT_EQ(ok(other, Today), "Registered\n");
    ok({"provider", "register", "--namespace", "Microsoft.Third", "--wait"},
       plus(Today, {{"QUENDA_SANDBOX_REGISTRATION_LOOKS", "5"}}));
    EXPECT_EQ(ok({"provider", "show", "--namespace", "Microsoft.Third", "--query", "registrationState", "-o", "tsv"}, Today),
              "Registered\n");
}

// What fails a deployment late in today's Azure, each steered: another managed domain in the
// tenant, a region without Domain Services, and the account's roles as they can be read.
TEST_F(StatefulAzTest, TheLimitsADeploymentMeetsLateAreThereToBeLookedUp) {
    signIn();
    ok({"group", "create", "-l", "westeurope", "-n", "rg"}, Today);
    const std::string templateFile =
        dir.Write("t.json", R"({"parameters":{"domainName":{"type":"string"},"location":{"type":"string"}},
            "resources":[{"type":"Microsoft.AAD/domainServices","apiVersion":"2022-12-01","name":"d"}]})")
            .string();
    auto deploy = [&](const std::string& location, const Env& env) {
        const std::string parameters =
            "@" + dir.Write("p.json", R"({"parameters":{"domainName":{"value":"aadds.example.org"},"location":{"value":")" +
                                          location + R"("}}})")
                      .string();
        return az({"deployment", "group", "create", "-g", "rg", "--template-file", templateFile, "--parameters",
                   parameters, "--no-wait", "--name", "d"},
                  plus(plus(Today, {{"QUENDA_SANDBOX_RUNNING_POLLS", "0"}}), env));
    };

    // Regions without Domain Services.
    const Env noWestEurope = {{"QUENDA_SANDBOX_NO_DOMAIN_SERVICES", "westeurope,uksouth"}};
    const json types = json::parse(ok({"provider", "show", "--namespace", "Microsoft.AAD", "--query", "resourceTypes",
                                       "--output", "json"},
                                      plus(Today, noWestEurope)));
    ASSERT_TRUE(types.is_array()) << types;
    EXPECT_EQ(types[0]["resourceType"], "domainServices");
    EXPECT_EQ(types[0]["locations"], json({"East US", "West US 2", "North Europe", "Germany West Central"}));
    auto refused = deploy("westeurope", noWestEurope);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "ERROR: (NoRegisteredProviderFound) No registered resource provider found for location "
                           "'westeurope' and API version '2022-12-01' for type 'domainServices'. The supported locations "
                           "are 'east us, west us 2, north europe, germany west central'.\n");

    // Another managed domain in the tenant: a second subscription that holds it.
    const Env second = {{"QUENDA_SANDBOX_TENANT_DOMAIN", "corp.example.net"}};
    EXPECT_EQ(json::parse(ok({"account", "list", "--output", "json"}, Today)).size(), 1u);
    const json subscriptions = json::parse(ok({"account", "list", "--output", "json"}, plus(Today, second)));
    ASSERT_EQ(subscriptions.size(), 2u);
    EXPECT_EQ(subscriptions[1]["isDefault"], false);
    EXPECT_EQ(subscriptions[1]["tenantId"], subscriptions[0]["tenantId"]);
    const Args domains = {"resource", "list", "--resource-type", "Microsoft.AAD/domainServices", "--query", "[].id", "-o", "tsv"};
    Args inSecond = domains;
    inSecond.insert(inSecond.end(), {"--subscription", subscriptions[1]["id"].get<std::string>()});
    EXPECT_EQ(ok(inSecond, plus(Today, second)),
              "/subscriptions/5a4db0c5-5b5c-4000-8000-000000000003/resourceGroups/aadds-rg/providers/"
              "Microsoft.AAD/domainServices/corp.example.net\n");
    EXPECT_EQ(ok(domains, plus(Today, second)), "");  // not in the current subscription
    Args unknown = domains;
    unknown.insert(unknown.end(), {"--subscription", "5a4db0c5-0000-4000-8000-0000000000ff"});
    EXPECT_EQ(az(unknown, plus(Today, second)).exitCode, 1);
    ASSERT_EQ(deploy("westeurope", second).exitCode, 0);
    EXPECT_EQ(ok({"deployment", "group", "show", "-g", "rg", "-n", "d", "--query", "properties.provisioningState", "-o",
                  "tsv"},
                 Today),
              "Running\n");
    ok({"deployment", "operation", "group", "list", "-g", "rg", "-n", "d"}, Today);
    const json failed = json::parse(ok({"deployment", "group", "show", "-g", "rg", "-n", "d"}, Today));
    EXPECT_EQ(failed["properties"]["provisioningState"], "Failed");
    EXPECT_NE(failed["properties"]["error"].dump().find("corp.example.net"), std::string::npos) << failed.dump(2);

    // The account's directory roles, as Graph lists them.
    const Args roles = {"rest", "--method", "get", "--url",
                        Graph + "/v1.0/me/transitiveMemberOf/microsoft.graph.directoryRole?$count=true&$select="
                                "displayName,roleTemplateId",
                        "--resource", Graph, "--headers", "ConsistencyLevel=eventual", "--query", "value", "--output",
                        "json"};
    auto rolesWith = [&](const std::string& steered) {
        return az(roles, plus(Today, {{"QUENDA_SANDBOX_DIRECTORY_ROLES", steered}}));
    };
    const json global = json::parse(ok(roles, Today));
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0]["roleTemplateId"], "62e90394-69f5-4237-9190-012177145e10");
    const json two = json::parse(rolesWith("Application Administrator,Groups Administrator").out);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]["displayName"], "Groups Administrator");
    EXPECT_EQ(json::parse(rolesWith("none").out), json::array());
    const json limited = json::parse(rolesWith("limited").out);
    ASSERT_EQ(limited.size(), 1u);
    EXPECT_FALSE(limited[0].contains("roleTemplateId"));
    auto unreadable = rolesWith("unreadable");
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.err.find("Forbidden("), std::string::npos) << unreadable.err;
    Args withoutHeader = roles;
    withoutHeader.erase(withoutHeader.begin() + 7, withoutHeader.begin() + 9);
    EXPECT_NE(az(withoutHeader, Today).err.find("Request_UnsupportedQuery"), std::string::npos);

    // What the account may do in a resource group, as ARM lists it.
    auto permissions = [&](const std::string& group, const std::string& role) {
        return az({"rest", "--method", "get", "--url",
                   "/subscriptions/{subscriptionId}/resourceGroups/" + group +
                       "/providers/Microsoft.Authorization/permissions?api-version=2022-04-01",
                   "--query", "value", "--output", "json"},
                  plus(Today, {{"QUENDA_SANDBOX_AZURE_ROLE", role}}));
    };
    EXPECT_EQ(json::parse(permissions("rg", "Owner").out), json::parse(R"([{"actions":["*"],"notActions":[],
                                                                          "dataActions":[],"notDataActions":[]}])"));
    EXPECT_EQ(json::parse(permissions("RG", "Reader").out)[0]["actions"], json({"*/read"}));
    EXPECT_EQ(json::parse(permissions("rg", "none").out), json::array());
    auto missing = permissions("nowhere", "Owner");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("ResourceGroupNotFound"), std::string::npos) << missing.err;
    EXPECT_NE(permissions("rg", "unreadable").err.find("AuthorizationFailed"), std::string::npos);
}

// An administrator's core.output changes every row that names no --output; quenda must not
// depend on it.
TEST_F(StatefulAzTest, RowsWithoutOutputFollowTheConfiguredFormat) {
    signIn();
    ok({"group", "create", "-l", "westeurope", "-n", "rg"});
    const auto config = dir.Path() / "home" / ".azure" / "config";
    dir.Write("home/.azure/config", "[cloud]\nname = AzureCloud\n\n[core]\nfirst_run = no\n");
    const Env home = {{"HOME", (dir.Path() / "home").string()}};
    auto configText = [&] {
        std::ifstream in(config);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(ok({"config", "set", "core.output=table"}, home), "");
    EXPECT_EQ(configText(), "[cloud]\nname = AzureCloud\n\n[core]\nfirst_run = no\noutput = table\n");
    const std::string table = "Location    Name\n----------  ------\nwesteurope  rg\n";
    EXPECT_EQ(ok({"group", "list"}, home), table);
    EXPECT_EQ(ok({"group", "list", "--query", "[].name"}, plus(home, {{"AZURE_CORE_OUTPUT", "tsv"}})), "rg\n");
    EXPECT_TRUE(ok({"group", "list", "-o", "json"}, home).starts_with("[\n  {"));
    EXPECT_TRUE(ok({"group", "list"}, plus(home, {{"AZURE_CONFIG_DIR", (dir.Path() / "other").string()}}))
                    .starts_with("[\n  {"));
    EXPECT_EQ(ok({"group", "list"}, {{"AZURE_CONFIG_DIR", (dir.Path() / "home" / ".azure").string()}}), table);

    // The deployment watcher's look in each format: nowhere a JSON member line.
    std::ofstream(dir.Path() / "t.json") << R"({"parameters":{"domainName":{"type":"string"}}})";
    ok({"deployment", "group", "create", "-g", "rg", "--template-file", (dir.Path() / "t.json").string(), "--parameters",
        "domainName=d.example.org", "--no-wait", "-o", "none"},
       {{"QUENDA_SANDBOX_RUNNING_POLLS", "100"}});
    const Args look = {"deployment", "operation", "group", "list", "-g", "rg", "-n", "t"};
    for (const char* format : {"table", "yaml", "tsv", "none"}) {
        SCOPED_TRACE(format);
        const std::string out = ok(look, plus(home, {{"AZURE_CORE_OUTPUT", format}}));
        EXPECT_EQ(out.find("\"provisioningState\""), std::string::npos) << out;
        EXPECT_EQ(std::string(format) == "none", out.empty());
    }
    EXPECT_NE(ok(look, plus(home, {{"AZURE_CORE_OUTPUT", "yaml"}})).find("    provisioningState: Running\n"),
              std::string::npos);
    auto unknown = az({"group", "list"}, plus(home, {{"AZURE_CORE_OUTPUT", "xml"}}));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "ERROR: argument --output/-o: invalid choice: 'xml'\n");

    EXPECT_EQ(ok({"config", "set", "core.output=yaml"}, home), "");
    EXPECT_EQ(ok({"config", "unset", "core.output"}, home), "");
    EXPECT_EQ(configText(), "[cloud]\nname = AzureCloud\n\n[core]\nfirst_run = no\n");
    EXPECT_TRUE(ok({"group", "list"}, home).starts_with("[\n  {"));
    EXPECT_EQ(az({"config", "set", "output=table"}, home).exitCode, 2);  // a key names its section
}

}  // namespace
}  // namespace stateful_az_test
}  // namespace quenda
