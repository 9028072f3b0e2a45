// `quenda check` against the stateful sandbox answering as today's Azure does: each case a limit
// that a deployment meets only late (an hour into deploy-azure, or at generate-ssl-cert's
// openssl), which check names before anything is deployed.

#include "e2e/sandbox_tenant.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace quenda {
namespace {

namespace late_failures_e2e {

using namespace e2e;  // the tenant and its names
using nlohmann::json;

// The checklist's line of that check, as check --output json writes it; null when there is none.
[[nodiscard]] json lineOf(const testing::RunResult& run, const std::string& check) {
    const json document = json::parse(run.out, nullptr, false);
    if (!document.is_object()) return nullptr;
    for (const json& line : document.value("checks", json::array())) {
        if (line.value("check", "") == check) return line;
    }
    return nullptr;
}

struct Finding {
    std::string name;
    std::function<void(Tenant&)> arrange;
    std::string check;   // the line it must print
    std::string status;  // "ok", "warn" or "fail"
    std::string detail;  // a part of the line's detail
};

// What the tenant needs for its PFX lines to be about the PFX: one that opens, made as a test
// makes one, with the sample's password.
void usePfx(Tenant& t, testing::PfxRecipe recipe, const fs::path& work) {
    recipe.subject = "/CN=*." + Domain;
    recipe.subjectAltName = "DNS:*." + Domain + ",DNS:" + Domain;
    t.SetSetting("PFX_CERTIFICATE_PASSWORD", recipe.password);
    t.SetSetting("PFX_CERTIFICATE_BASE64", testing::MakeTestPfx(work, recipe));
}

TEST(LateFailures, CheckNamesEachLimitBeforeADeploymentMeetsIt) {
    testing::TempDir work;
    auto steer = [](const char* name, const char* value) { return [=](Tenant& t) { t.SetVariable(name, value); }; };
    auto pfx = [&work](testing::PfxRecipe recipe) {
        return [&work, recipe](Tenant& t) { usePfx(t, recipe, work.Path()); };
    };
    testing::PfxRecipe shortLived;
    shortLived.days = 60;
    testing::PfxRecipe noPassword;
    noPassword.password = "";
    const Finding findings[] = {
        {"another managed domain in the tenant", steer("QUENDA_SANDBOX_TENANT_DOMAIN", "corp.example.net"),
         "managed domain in the tenant", "fail",
         "\"corp.example.net\" (resource group \"aadds-rg\", subscription "
         "\"Sandbox subscription 2\") is there already"},
        {"a domain prefix over 15 characters", steer("DOMAIN_NAME", "aaddsofthesandbox.example"), "domain prefix",
         "fail", "\"aaddsofthesandbox\" has 17 characters: Domain Services takes at most 15"},
        {"a region without Domain Services", steer("QUENDA_SANDBOX_NO_DOMAIN_SERVICES", "westeurope"),
         "Domain Services region", "fail", "Microsoft.AAD/domainServices is not offered in \"westeurope\""},
        {"an account without the directory roles", steer("QUENDA_SANDBOX_DIRECTORY_ROLES", "Groups Administrator"),
         "directory roles", "fail", "(holds Groups Administrator)"},
        {"directory roles that cannot be read", steer("QUENDA_SANDBOX_DIRECTORY_ROLES", "unreadable"),
         "directory roles", "warn", "Insufficient privileges to complete the operation"},
        {"a Reader of the resource group",
         [](Tenant& t) {
             t.SetVariable("QUENDA_SANDBOX_AZURE_ROLE", "Reader");
             ASSERT_EQ(t.Az({"group", "create", "-l", "westeurope", "-n", "rg-vrx"}).exitCode, 0);
         },
         "Azure role", "fail", "may not in resource group \"rg-vrx\": Microsoft.Resources/deployments/write"},
        {"a resource group not made yet", [](Tenant&) {}, "Azure role", "warn",
         "cannot be read before resource group \"rg-vrx\" exists"},
        {"a provider registration under way",
         [](Tenant& t) {
             ASSERT_EQ(t.Az({"provider", "register", "--namespace", "Microsoft.AAD"}).exitCode, 0);
         },
         "Microsoft.AAD", "warn", "is \"Registering\""},
        {"a certificate that ends within 90 days", pfx(shortLived), "PFX expiry", "warn", "within 90 days"},
        {"an empty PFX password", pfx(noPassword), "PFX_CERTIFICATE_PASSWORD", "warn",
         "is empty, and the PFX opens without one"},
        {"certificate days that openssl refuses", steer("PFX_CERTIFICATE_EXPIRY_DAYS", "0"),
         "PFX_CERTIFICATE_EXPIRY_DAYS", "fail", "is 0: openssl takes only a positive whole number of days"},
        {"the configuration file read", [](Tenant&) {}, "configuration file", "ok", "deployment.json\""},
        {"no configuration file", [](Tenant& t) { t.RemoveConfigFile(); }, "configuration file", "warn", "none read"},
    };
    for (const Finding& f : findings) {
        SCOPED_TRACE(f.name);
        Tenant tenant;
        // A registration that takes its looks: the case above starts one, the others find none.
        tenant.SetVariable("QUENDA_SANDBOX_REGISTRATION_LOOKS", "3");
        ASSERT_NO_FATAL_FAILURE(f.arrange(tenant));
        const auto run = tenant.Quenda({"check", "--output", "json"});
        const json line = lineOf(run, f.check);
        ASSERT_TRUE(line.is_object()) << Failed("check", run);
        EXPECT_EQ(line.value("status", ""), f.status) << line.dump();
        EXPECT_NE(line.value("detail", "").find(f.detail), std::string::npos) << line.dump();
    }
}

// Once deploy-azure has made the managed domain, a second check finds it as its own, and the
// account's role in the resource group it made.
TEST(LateFailures, AfterADeploymentTheDomainIsTheConfigurationsOwn) {
    Tenant tenant;
    MakePrerequisites(tenant);
    const auto deployed = tenant.Quenda({"deploy-azure"});
    ASSERT_EQ(deployed.exitCode, 0) << Failed("deploy-azure", deployed);
    const auto run = tenant.Quenda({"check", "--output", "json"});
    EXPECT_EQ(lineOf(run, "managed domain in the tenant").value("detail", ""),
              "\"" + Domain + "\" only, this configuration's own, in the one subscription the account sees")
        << run.out;
    EXPECT_EQ(lineOf(run, "Azure role").value("status", ""), "ok") << run.out;
    EXPECT_EQ(lineOf(run, "directory roles").value("detail", ""), "Global Administrator") << run.out;
}

// A tenant with a managed domain elsewhere takes no second one: Azure refuses it only as the
// deployment ends, which deploy-azure reports as the deployment's failure.
TEST(LateFailures, ASecondManagedDomainFailsItsDeploymentAtTheEnd) {
    Tenant tenant;
    MakePrerequisites(tenant);
    tenant.SetVariable("QUENDA_SANDBOX_TENANT_DOMAIN", "corp.example.net");
    const auto deployed = tenant.Quenda({"deploy-azure"});
    EXPECT_EQ(deployed.exitCode, 1) << Failed("deploy-azure", deployed);
    EXPECT_NE((deployed.out + deployed.err).find("corp.example.net"), std::string::npos)
        << Failed("deploy-azure", deployed);
    const json deployments = tenant.TenantFile().value("deployments", json::array());
    ASSERT_EQ(deployments.size(), 1u);
    EXPECT_EQ(deployments[0].value("provisioningState", ""), "Failed");
}

}  // namespace late_failures_e2e

}  // namespace
}  // namespace quenda
