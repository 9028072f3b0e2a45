// quenda's graph dialect against the stateful sandbox answering as Azure does today: each case
// is one way in which a real tenant differs from what the old rows expected.

#include "e2e/sandbox_tenant.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace quenda {
namespace {

namespace todays_azure {

using nlohmann::json;
using namespace e2e;  // the tenant's names: App, Domain, RoleGroups...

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
            ASSERT_EQ(last.exitCode, 0) << Failed(step.front(), last);
        }
    }
    f.check(tenant, last);
}

// One case a way in which today's Azure differs from what the old rows expected; each case
// arranges the rest, so that rows which miss its point fail it.
TEST(TodaysAzure, EachFindingHolds) {
    using Steps = std::vector<std::vector<std::string>>;
    const Finding findings[] = {
        {"the job's id is the tenant's, from Graph's answer", [](Tenant& t) { MakeTemplateApp(t); },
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
             MakePrerequisites(t);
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
         [](Tenant& t) { MakePrerequisites(t); }, Steps{{"deploy-azure"}, {"deploy-vrx"}},
         [](const Tenant& t, const testing::RunResult&) {
             const json entries = t.Server()["active_directory_server"];
             ASSERT_EQ(entries.size(), 1u);
             EXPECT_EQ(entries[0].value("address", ""), "20.50.0.4");
         }},
        {"az names a deployment up to the template's last dot",
         [](Tenant& t) {
             MakePrerequisites(t);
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
        {"Graph refuses the synchronization calls", [](Tenant& t) { MakeTemplateApp(t); },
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
    RunAll(tenant);
    if (HasFatalFailure()) return;
    expectDeployed(tenant);
    EXPECT_TRUE(tenant.Named("groups", "AAD DC Administrators (old)").front().value("members", json::array()).empty());
}

// Display names are not unique: a second run must find what the first made.
TEST(TodaysAzure, ASecondRunReusesWhatTheFirstMade) {
    Tenant tenant;
    RunAll(tenant);
    if (HasFatalFailure()) return;
    for (const std::vector<std::string>& step :
         std::vector<std::vector<std::string>>{{"deploy-app"}, {"deploy-azure", "--create-groups"}}) {
        auto result = tenant.Quenda(step);
        ASSERT_EQ(result.exitCode, 0) << Failed(step.front(), result);
        EXPECT_NE(result.out.find("exists already"), std::string::npos) << result.out;
        // Nothing refused either: the administrator is a member already, and stays one.
        EXPECT_EQ(result.out.find("level=error"), std::string::npos) << result.out;
    }
    expectDeployed(tenant);
}

// Display names are not unique, and the ids deploy-azure puts into Graph's URLs come from
// outside: the SCIM set-up takes only the one application and service principal of APP_NAME, with
// GUIDs for ids, and otherwise ends before it makes or changes anything, saying why.
TEST(TodaysAzure, TheScimSetUpTakesOnlyTheOneObjectOfEachName) {
    const std::string hostile = "5a4db0c5-0000-4000-8000-000000000099/../../applications/"
                                "5a4db0c5-0000-4000-8000-000000000098?x=1";
    auto idsOf = [](const Tenant& t, const char* list) {
        std::vector<std::string> ids;
        for (const json& object : t.Named(list, App)) ids.push_back(object.value("id", ""));
        return ids;
    };
    struct Case {
        std::string name;
        std::function<void(Tenant&)> arrange;
        // What the fatal line holds, from the tenant as arranged.
        std::function<std::vector<std::string>(const Tenant&)> want;
    };
    const Case cases[] = {
        {"two service principals of one name",
         [](Tenant& t) {
             MakeTemplateApp(t);
             MakeTemplateApp(t);
         },
         [&](const Tenant& t) {
             std::vector<std::string> want = idsOf(t, "servicePrincipals");
             EXPECT_EQ(want.size(), 2u);
             want.push_back("2 service principals are named '" + App + "'");
             return want;
         }},
        {"two applications of one name",
         [](Tenant& t) {
             MakeTemplateApp(t);
             ASSERT_EQ(t.Az({"ad", "app", "create", "--display-name", App}).exitCode, 0);
         },
         [&](const Tenant& t) {
             std::vector<std::string> want = idsOf(t, "applications");
             EXPECT_EQ(want.size(), 2u);
             want.push_back("2 applications are named '" + App + "'");
             return want;
         }},
        {"none of that name", [](Tenant&) {},
         [](const Tenant&) {
             return std::vector<std::string>{"no service principal is named '" + App +
                                             "': run quenda deploy-app first"};
         }},
        {"a service principal whose id would move the request",
         [&](Tenant& t) {
             MakeTemplateApp(t);
             t.EditTenantFile([&](json& tenant) {
                 for (json& sp : tenant["servicePrincipals"]) sp["id"] = hostile;
             });
         },
         [&](const Tenant&) {
             return std::vector<std::string>{"the id of the service principal '" + App + "' is not a GUID", hostile,
                                             "printed by az ad sp list --filter displayName eq '" + App + "'"};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tenant tenant;
        ASSERT_NO_FATAL_FAILURE(c.arrange(tenant));
        const json before = tenant.TenantFile();
        const std::vector<std::string> want = c.want(tenant);
        const testing::RunResult result = tenant.Quenda({"deploy-azure", "--create-groups"});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const std::size_t fatal = result.out.find("level=fatal");
        ASSERT_NE(fatal, std::string::npos) << result.out;
        const std::string line = result.out.substr(fatal, result.out.find('\n', fatal) - fatal);
        for (const std::string& part : want) EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
        EXPECT_EQ(tenant.SynchronizationRequests(), std::vector<std::string>{});
        EXPECT_EQ(tenant.Server()["synchronization_jobs"].size(), 0u);
        // No tag, no address, no role group: nothing of the application was changed (the
        // deployment and what it needs were started before, as they do not depend on it).
        const json after = tenant.TenantFile();
        for (const char* list : {"applications", "servicePrincipals"}) {
            std::vector<json> was;
            std::vector<json> is;
            for (const json& object : before.value(list, json::array())) {
                if (object.value("displayName", "") == App) was.push_back(object);
            }
            for (const json& object : after.value(list, json::array())) {
                if (object.value("displayName", "") == App) is.push_back(object);
            }
            EXPECT_EQ(is, was) << list;
        }
        for (const char* group : RoleGroups) EXPECT_TRUE(tenant.Named("groups", group).empty()) << group;
    }
}

// A new administrator's first commands, with a configuration that names neither az setting and
// today's az signed in (with multi-factor authentication) beforehand: the defaults choose the
// graph dialect and that session, each saying so once on standard error, and the session, which
// quenda did not make, is still there at the end.
TEST(TodaysAzure, TheDefaultsWorkWithTodaysAzAndTheAdministratorsSession) {
    Tenant tenant;
    tenant.LeaveAzSettingsToDefaults();
    const std::size_t before = tenant.AzCalls().size();
    const auto app = tenant.Quenda({"deploy-app"});
    ASSERT_EQ(app.exitCode, 0) << Failed("deploy-app", app);
    EXPECT_EQ(tenant.Named("applications", App).size(), 1u);
    for (const std::string& said : {std::string("az 2.61.0: using the graph dialect (AZ_CLI_DIALECT=auto)\n"),
                                    "az is signed in as " + Admin + ", subscription \"Sandbox subscription\""}) {
        const std::size_t at = app.err.find(said);
        EXPECT_NE(at, std::string::npos) << app.err;
        EXPECT_EQ(app.err.find(said, at + 1), std::string::npos) << "said twice:\n" << app.err;
    }
    for (const std::vector<std::string>& step :
         std::vector<std::vector<std::string>>{{"deploy-azure", "--create-groups"}, {"deploy-vrx"}}) {
        auto result = tenant.Quenda(step);
        ASSERT_EQ(result.exitCode, 0) << Failed(step.front(), result);
    }
    expectDeployed(tenant);

    // Three runs: three az version calls, and neither a password sign-in nor a sign-out.
    const auto calls = tenant.AzCalls();
    int versions = 0;
    for (std::size_t i = before; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].front());
        versions += calls[i].front() == "version";
        EXPECT_NE(calls[i].front(), "login");
        EXPECT_NE(calls[i].front(), "logout");
    }
    EXPECT_EQ(versions, 3);
    EXPECT_FALSE(tenant.TenantFile()["account"].is_null()) << "the administrator's session was signed out";
}

}  // namespace todays_azure

}  // namespace
}  // namespace quenda
