// The managed domain of the stateful sandbox in the graph dialect, run as a program over a
// temporary tenant: its phases over shows, the steering of its health, address and certificate,
// the certificate upload through az rest with the body on standard input, the certificate the
// secure-LDAP listener serves, and the call log.

#include "sandbox/served_certificate.hpp"
#include "support/checks/certificate_facts.hpp"
#include "server/secure_ldap_listener.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace managed_domain_test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;
using testing::OpensslSha1Thumbprint;
using sandbox_testing::ServedThumbprint;

const std::string DcServices = "2565bd9d-da50-47d4-8b85-4c97f669dc36";

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The body quenda's renewal sends.
std::string uploadBody(const std::string& pfx, const std::string& password) {
    return json{{"properties",
                 {{"ldapsSettings",
                   {{"ldaps", "Enabled"},
                    {"externalAccess", "Enabled"},
                    {"pfxCertificate", pfx},
                    {"pfxCertificatePassword", password}}}}}}
        .dump();
}

// Days from now to an ISO 8601 moment with Z, to the nearest day.
long long daysUntil(const std::string& iso) {
    std::tm at{};
    if (strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &at) == nullptr) return -100000;
    return static_cast<long long>(std::llround(std::difftime(timegm(&at), std::time(nullptr)) / 86400.0));
}

class ManagedDomainTest : public ::testing::Test {
protected:
    testing::RunResult az(const Args& args, const Env& extra = {}, const std::string& input = "") const {
        testing::RunRequest request;
        request.program = testing::FakeToolsDir() + "/az";
        request.args = args;
        request.clearEnvironment = true;
        request.env["QUENDA_SANDBOX_DIR"] = sandboxDir().string();
        request.env["QUENDA_SANDBOX_DIALECT"] = "graph";
        for (const auto& [name, value] : extra) request.env[name] = value;
        request.input = input;
        return testing::RunBinary(request);
    }
    std::string ok(const Args& args, const Env& extra = {}) const {
        auto result = az(args, extra);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }
    fs::path sandboxDir() const { return dir.Path() / "sandbox"; }

    // A PFX of its own folder; its certificate's thumbprint as openssl reads it.
    std::string makePfx(const std::string& name, std::string* thumbprint, int days = 365) const {
        const fs::path folder = dir.Path() / name;
        fs::create_directories(folder);
        testing::PfxRecipe recipe;
        recipe.subject = "/CN=*.aadds.example.org";
        recipe.subjectAltName = "DNS:*.aadds.example.org,DNS:aadds.example.org";
        recipe.days = days;
        const std::string pfx = testing::MakeTestPfx(folder, recipe);
        *thumbprint = OpensslSha1Thumbprint((folder / (days < 0 ? "pfx-expired.crt" : "pfx.crt")).string());
        return pfx;
    }

    // A healthy managed domain, deployed with the first PFX; its resource id.
    std::string deploy(const Env& extra = {}) {
        fs::create_directories(sandboxDir());
        ok({"login", "-u", "ada.admin@example.org", "-p", "sign-in-secret", "--output", "none"});
        ok({"group", "create", "-l", "westeurope", "-n", "rg", "--output", "none"});
        ok({"provider", "register", "--namespace", "Microsoft.AAD", "--wait"});
        ok({"ad", "sp", "create", "--id", DcServices, "--output", "none"});
        ok({"ad", "group", "create", "--display-name", "AAD DC Administrators", "--mail-nickname", "AADDCAdministrators",
            "--output", "none"});
        firstPfx = makePfx("first", &firstThumbprint);
        json parameters = json::object();
        for (const auto& [name, value] : std::map<std::string, std::string>{
                 {"domainName", "aadds.example.org"}, {"location", "westeurope"}, {"domainServicesVnetName", "vnet"},
                 {"domainServicesVnetAddressPrefix", "10.0.0.0/16"}, {"domainServicesSubnetName", "subnet"},
                 {"domainServicesSubnetAddressPrefix", "10.0.0.0/24"}, {"vrxIpAddress", "203.0.113.9"},
                 {"pfxBase64", firstPfx}, {"pfxPassword", "pfx-pass"}}) {
            parameters[name] = {{"value", value}};
        }
        const fs::path file = dir.Write("parameters.json", json{{"parameters", parameters}}.dump());
        const std::string templateFile = testing::SourceDir() + "/share/quenda/templates/aadds-ldaps.json";
        ok({"deployment", "group", "create", "-g", "rg", "--template-file", templateFile, "--parameters",
            "@" + file.string(), "--output", "none"},
           extra);
        fs::remove(file);
        std::string id = ok({"resource", "list", "-g", "rg", "--resource-type", "Microsoft.AAD/domainServices",
                             "--name", "aadds.example.org", "--query", "[].id", "--output", "tsv"});
        if (!id.empty()) id.pop_back();
        EXPECT_FALSE(id.empty()) << "no managed domain was deployed";
        return id;
    }

    // The whole-JSON row.
    json show(const std::string& id, const Env& extra = {}) const {
        const std::string out = ok({"resource", "show", "--ids", id, "--api-version", "2022-12-01", "--output", "json"}, extra);
        return json::parse(out, nullptr, false);
    }
    testing::RunResult upload(const std::string& id, const std::string& body, const Env& extra = {},
                              const std::string& query = "?api-version=2022-12-01",
                              const std::string& output = "none") const {
        return az({"rest", "--method", "patch", "--url", id + query, "--headers", "Content-Type=application/json",
                   "--body", "@-", "--output", output},
                  extra, body);
    }
    // The upload's answer as az prints it with --output json.
    json uploadAnswer(const std::string& id, const std::string& body, const Env& extra = {}) const {
        const auto answered = upload(id, body, extra, "?api-version=2022-12-01", "json");
        EXPECT_EQ(answered.exitCode, 0) << answered.err;
        return json::parse(answered.out, nullptr, false);
    }

    testing::TempDir dir;
    std::string firstPfx;
    std::string firstThumbprint;
};

std::string provisioning(const json& domain) { return domain["properties"].value("provisioningState", ""); }
const json& replicaSet(const json& domain) { return domain["properties"]["replicaSets"][0]; }
std::string thumbprintOf(const json& domain) {
    return domain["properties"]["ldapsSettings"].value("certificateThumbprint", "");
}

TEST_F(ManagedDomainTest, ADomainDeploysForTheSteeredShowsThenRunsWithTheDeploymentsCertificate) {
    const std::string id = deploy({{"QUENDA_SANDBOX_DOMAIN_READY_SHOWS", "2"}});
    const Args addressRow = {"resource", "show", "--ids", id, "--query",
                             "properties.replicaSets[0].externalAccessIpAddress", "--output", "tsv"};
    EXPECT_EQ(ok(addressRow), "");  // the first show: still deploying
    const json second = show(id);
    EXPECT_EQ(provisioning(second), "Creating");
    EXPECT_EQ(replicaSet(second)["serviceStatus"], "Deploying");
    EXPECT_FALSE(replicaSet(second).contains("externalAccessIpAddress"));
    EXPECT_FALSE(second.contains("sandbox")) << "the sandbox's bookkeeping is no part of the answer";

    const json third = show(id);
    EXPECT_EQ(provisioning(third), "Succeeded");
    EXPECT_EQ(replicaSet(third)["serviceStatus"], "Running");
    EXPECT_EQ(replicaSet(third)["externalAccessIpAddress"], "20.50.0.4");
    EXPECT_EQ(replicaSet(third)["healthAlerts"], json::array());
    EXPECT_EQ(thumbprintOf(third), firstThumbprint);
    const std::string notAfter = third["properties"]["ldapsSettings"].value("certificateNotAfter", "");
    EXPECT_EQ(daysUntil(notAfter), 365) << notAfter;
    EXPECT_FALSE(third["properties"]["ldapsSettings"].value("publicCertificate", "").empty());
    EXPECT_EQ(ok(addressRow), "20.50.0.4\n");
    // The key the listener serves is kept owner-only; the PFX and its password nowhere.
    const fs::path served = sandboxDir() / "secure-ldap.pem";
    EXPECT_EQ(fs::status(served).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& entry : fs::directory_iterator(sandboxDir())) {
        const std::string text = fileText(entry.path());
        EXPECT_EQ(text.find(firstPfx.substr(0, 64)), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("pfx-pass"), std::string::npos) << entry.path();
    }
}

TEST_F(ManagedDomainTest, SteeringSetsHealthAddressAndTheCertificatesReportedEnd) {
    const std::string id = deploy();
    struct Case {
        const char* name;
        Env env;
        std::string provisioningState;
        std::string severity;  // of the one health alert, empty for none
        std::string address;   // empty: none reported
        long long daysLeft;
    };
    const Case cases[] = {
        {"as deployed", {}, "Succeeded", "", "20.50.0.4", 365},
        {"a warning", {{"QUENDA_SANDBOX_HEALTH", "warning"}}, "Succeeded", "Warning", "20.50.0.4", 365},
        {"a critical alert", {{"QUENDA_SANDBOX_HEALTH", "critical"}}, "Succeeded", "Critical", "20.50.0.4", 365},
        {"a moved address", {{"QUENDA_SANDBOX_LDAPS_ADDRESS", "20.50.0.99"}}, "Succeeded", "", "20.50.0.99", 365},
        {"expiring soon", {{"QUENDA_SANDBOX_CERT_DAYS_LEFT", "10"}}, "Succeeded", "", "20.50.0.4", 10},
        {"expired", {{"QUENDA_SANDBOX_CERT_DAYS_LEFT", "-3"}}, "Succeeded", "", "20.50.0.4", -3},
        {"an end without its zone", {{"QUENDA_SANDBOX_CERT_END", "no-zone"}, {"QUENDA_SANDBOX_CERT_DAYS_LEFT", "7"}},
         "Succeeded", "", "20.50.0.4", 7},
        {"failed", {{"QUENDA_SANDBOX_DOMAIN", "fail"}}, "Failed", "Critical", "", 365},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json domain = show(id, c.env);
        EXPECT_EQ(provisioning(domain), c.provisioningState);
        EXPECT_EQ(replicaSet(domain).value("externalAccessIpAddress", ""), c.address);
        const json alerts = replicaSet(domain)["healthAlerts"];
        ASSERT_EQ(alerts.size(), c.severity.empty() ? 0u : 1u) << alerts.dump();
        if (!c.severity.empty()) {
            EXPECT_EQ(alerts[0]["severity"], c.severity);
            for (const char* member : {"id", "name", "issue", "resolutionUri"}) {
                EXPECT_FALSE(alerts[0].value(member, "").empty()) << member;
            }
        }
        std::string end = domain["properties"]["ldapsSettings"].value("certificateNotAfter", "");
        EXPECT_EQ(end.ends_with('Z'), !c.env.contains("QUENDA_SANDBOX_CERT_END")) << end;
        if (!end.ends_with('Z')) end += 'Z';
        EXPECT_EQ(daysUntil(end), c.daysLeft);
        EXPECT_EQ(thumbprintOf(domain), firstThumbprint);
    }
}

// What Azure's own answers show and the sandbox's defaults did not: a severity that is a number
// (in text, as in Microsoft's example, or as JSON), a replica set that failed or is tearing
// down, and the health monitors.
TEST_F(ManagedDomainTest, SteeringSetsSeveritiesReplicaSetsAndMonitors) {
    const std::string id = deploy();
    struct Case {
        const char* name;
        Env env;
        json severity;          // of the one health alert, null for none
        std::string status;     // the replica set's service status
        std::string address;    // empty: none reported
        std::vector<std::string> monitorIds;
    };
    const Case cases[] = {
        {"Microsoft's network alert", {{"QUENDA_SANDBOX_HEALTH", "network"}}, "2", "Running", "20.50.0.4", {}},
        {"its severity as a JSON number",
         {{"QUENDA_SANDBOX_HEALTH", "network"}, {"QUENDA_SANDBOX_HEALTH_SEVERITY", "2"}}, 2, "Running", "20.50.0.4",
         {}},
        {"another severity, as text",
         {{"QUENDA_SANDBOX_HEALTH", "warning"}, {"QUENDA_SANDBOX_HEALTH_SEVERITY", "\"3\""}}, "3", "Running",
         "20.50.0.4", {}},
        {"a severity that is no JSON",
         {{"QUENDA_SANDBOX_HEALTH", "warning"}, {"QUENDA_SANDBOX_HEALTH_SEVERITY", "Sev3"}}, "Sev3", "Running",
         "20.50.0.4", {}},
        {"a failed replica set", {{"QUENDA_SANDBOX_REPLICA_SET", "failed"}}, nullptr, "Failed", "", {}},
        {"one tearing down", {{"QUENDA_SANDBOX_REPLICA_SET", "tearing-down"}}, nullptr, "TearingDown", "", {}},
        {"monitors", {{"QUENDA_SANDBOX_HEALTH_MONITORS", "current"}}, nullptr, "Running", "20.50.0.4",
         {"AADDS501", "AADDS500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json domain = show(id, c.env);
        EXPECT_EQ(provisioning(domain), "Succeeded");
        EXPECT_EQ(replicaSet(domain)["serviceStatus"], c.status);
        EXPECT_EQ(replicaSet(domain).value("externalAccessIpAddress", ""), c.address);
        const json alerts = replicaSet(domain)["healthAlerts"];
        ASSERT_EQ(alerts.size(), c.severity.is_null() ? 0u : 1u) << alerts.dump();
        if (!c.severity.is_null()) {
            EXPECT_EQ(alerts[0]["severity"], c.severity);
        }
        std::vector<std::string> monitorIds;
        for (const auto& monitor : replicaSet(domain)["healthMonitors"]) monitorIds.push_back(monitor.value("id", ""));
        EXPECT_EQ(monitorIds, c.monitorIds);
    }
    // The monitors' words carry the time they last ran, as Microsoft's example writes it.
    for (const auto& [kind, backupDays, syncHours] : {std::tuple{"current", 1, 1}, std::tuple{"stale", 20, 120}}) {
        SCOPED_TRACE(kind);
        const json monitors = replicaSet(show(id, {{"QUENDA_SANDBOX_HEALTH_MONITORS", kind}}))["healthMonitors"];
        ASSERT_EQ(monitors.size(), 2u);
        EXPECT_EQ(monitors[0]["name"], "Backup");
        EXPECT_EQ(monitors[1]["name"], "Synchronization with Azure AD");
        auto ageInHours = [](const std::string& details, const std::string& before) {
            std::tm at{};
            const std::string when = details.substr(before.size(), 29);
            if (strptime(when.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &at) == nullptr) return -1L;
            return std::lround(std::difftime(std::time(nullptr), timegm(&at)) / 3600.0);
        };
        EXPECT_EQ(ageInHours(monitors[0]["details"], "Last backed up on "), backupDays * 24L) << monitors.dump();
        EXPECT_EQ(ageInHours(monitors[1]["details"], "Synchronized on "), static_cast<long>(syncHours))
            << monitors.dump();
        EXPECT_TRUE(monitors[1]["details"].get<std::string>().ends_with(" GMT.")) << monitors.dump();
    }
}

TEST_F(ManagedDomainTest, AnUploadUpdatesTheDomainThenChangesWhatIsReportedAndServed) {
    const std::string id = deploy();
    auto opened = sandbox::SecureLdapListener::Open(sandboxDir().string());
    ASSERT_TRUE(opened) << opened.error().Text();
    sandbox::SecureLdapListener& listener = **opened;
    EXPECT_EQ(ServedThumbprint(listener.Port()), firstThumbprint);

    std::string secondThumbprint;
    const std::string second = makePfx("second", &secondThumbprint, 30);
    ASSERT_NE(secondThumbprint, firstThumbprint);
    const auto accepted = upload(id, uploadBody(second, "pfx-pass"), {{"QUENDA_SANDBOX_UPDATE_SHOWS", "2"}});
    ASSERT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_EQ(accepted.out + accepted.err, "");

    for (int look = 1; look <= 2; ++look) {
        SCOPED_TRACE(look);
        const json updating = show(id);
        EXPECT_EQ(provisioning(updating), "Updating");
        EXPECT_EQ(replicaSet(updating)["externalAccessIpAddress"], "20.50.0.4");
        EXPECT_EQ(thumbprintOf(updating), firstThumbprint);
        EXPECT_EQ(ServedThumbprint(listener.Port()), firstThumbprint);
    }
    const json updated = show(id);
    EXPECT_EQ(provisioning(updated), "Succeeded");
    EXPECT_EQ(thumbprintOf(updated), secondThumbprint);
    EXPECT_EQ(daysUntil(updated["properties"]["ldapsSettings"].value("certificateNotAfter", "")), 30);
    EXPECT_EQ(ServedThumbprint(listener.Port()), secondThumbprint);
    for (const auto& entry : fs::directory_iterator(sandboxDir())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("secure-ldap-pending")) << entry.path();
    }
}

TEST_F(ManagedDomainTest, ARefusedUploadChangesNothing) {
    const std::string id = deploy();
    auto opened = sandbox::SecureLdapListener::Open(sandboxDir().string());
    ASSERT_TRUE(opened) << opened.error().Text();
    sandbox::SecureLdapListener& listener = **opened;
    std::string secondThumbprint;
    const std::string second = makePfx("second", &secondThumbprint);
    const std::string garbage = "bm90IGEgUEZYIGF0IGFsbA==";  // base64 of something else
    const std::string certificateRefused = R"("code":"InvalidLdapsCertificate")";
    struct Case {
        const char* name;
        std::string body;
        Env env;
        std::string query;
        std::string errorHas;
    };
    const std::string version = "?api-version=2022-12-01";
    const Case cases[] = {
        {"a wrong password", uploadBody(second, "not-the-password"), {}, version, certificateRefused},
        {"no base64", uploadBody("not base64 at all!", "pfx-pass"), {}, version, certificateRefused},
        {"no PKCS#12", uploadBody(garbage, "pfx-pass"), {}, version, certificateRefused},
        {"Azure refuses it", uploadBody(second, "pfx-pass"), {{"QUENDA_SANDBOX_UPLOAD", "refuse"}}, version,
         certificateRefused},
        {"no JSON", "{\"properties\":", {}, version, R"("code":"InvalidRequestContent")"},
        {"not the shape", R"({"properties":{"ldapsSettings":"Enabled"}})", {}, version, R"("code":"InvalidRequestContent")"},
        {"a switch that is neither", R"({"properties":{"ldapsSettings":{"ldaps":"On","pfxCertificate":"x"}}})", {}, version,
         R"("code":"InvalidRequestContent")"},
        {"no API version", uploadBody(second, "pfx-pass"), {}, "", R"("code":"MissingApiVersionParameter")"},
    };
    const std::string tenantBefore = fileText(sandboxDir() / "azure.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refused = upload(id, c.body, c.env, c.query);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.starts_with("ERROR: Bad Request({\"error\":{")) << refused.err;
        EXPECT_NE(refused.err.find(c.errorHas), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(fileText(sandboxDir() / "azure.json"), tenantBefore);
    }
    const auto elsewhere = upload(id + "x", uploadBody(second, "pfx-pass"));
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_NE(elsewhere.err.find("ERROR: Not Found({\"error\":{\"code\":\"ResourceNotFound\""), std::string::npos)
        << elsewhere.err;

    const json domain = show(id);
    EXPECT_EQ(provisioning(domain), "Succeeded");
    EXPECT_EQ(thumbprintOf(domain), firstThumbprint);
    EXPECT_EQ(ServedThumbprint(listener.Port()), firstThumbprint);
}

// Azure takes a certificate it cannot use and refuses it as the update ends (steered): the
// answer says the update is to run, the domain updates, then is back with its old certificate.
TEST_F(ManagedDomainTest, ACertificateRefusedLaterPassesThroughAnUpdateBackToTheOldOne) {
    const std::string id = deploy();
    auto opened = sandbox::SecureLdapListener::Open(sandboxDir().string());
    ASSERT_TRUE(opened) << opened.error().Text();
    sandbox::SecureLdapListener& listener = **opened;
    std::string secondThumbprint;
    const std::string second = makePfx("second", &secondThumbprint);
    struct Case {
        const char* name;
        std::string body;
        Env env;
    };
    const Case cases[] = {
        {"a wrong password", uploadBody(second, "not-the-password"), {}},
        {"no PKCS#12", uploadBody("bm90IGEgUEZYIGF0IGFsbA==", "pfx-pass"), {}},
        {"one Azure cannot use", uploadBody(second, "pfx-pass"), {{"QUENDA_SANDBOX_UPLOAD", "refuse"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env = c.env;
        env["QUENDA_SANDBOX_CERT_REFUSAL"] = "later";
        env["QUENDA_SANDBOX_UPDATE_SHOWS"] = "2";
        const json answer = uploadAnswer(id, c.body, env);
        EXPECT_EQ(provisioning(answer), "Accepted") << answer.dump();
        EXPECT_EQ(thumbprintOf(answer), firstThumbprint);
        for (int look = 1; look <= 2; ++look) {
            SCOPED_TRACE(look);
            const json updating = show(id);
            EXPECT_EQ(provisioning(updating), "Updating");
            EXPECT_EQ(thumbprintOf(updating), firstThumbprint);
        }
        const json after = show(id);
        EXPECT_EQ(provisioning(after), "Succeeded");
        EXPECT_EQ(thumbprintOf(after), firstThumbprint);
        EXPECT_EQ(after["properties"]["ldapsSettings"]["ldaps"], "Enabled");
        EXPECT_EQ(ServedThumbprint(listener.Port()), firstThumbprint);
        for (const auto& entry : fs::directory_iterator(sandboxDir())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("secure-ldap-pending")) << entry.path();
        }
    }
    // A certificate it can use is taken as before, the answer saying the update is to run.
    const json answer = uploadAnswer(id, uploadBody(second, "pfx-pass"), {{"QUENDA_SANDBOX_CERT_REFUSAL", "later"}});
    EXPECT_EQ(provisioning(answer), "Accepted");
    EXPECT_EQ(provisioning(show(id)), "Updating");
    EXPECT_EQ(thumbprintOf(show(id)), secondThumbprint);
}

// No change is taken while one runs (steered), whether quenda's own upload or a change made
// elsewhere between a look and the upload.
TEST_F(ManagedDomainTest, AnUpdateUnderWayRefusesAnotherWith409) {
    const std::string id = deploy();
    std::string secondThumbprint;
    const std::string second = makePfx("second", &secondThumbprint);
    std::string thirdThumbprint;
    const std::string third = makePfx("third", &thirdThumbprint);
    const Env conflict = {{"QUENDA_SANDBOX_UPDATE_CONFLICT", "1"}, {"QUENDA_SANDBOX_UPDATE_SHOWS", "1"}};

    ASSERT_EQ(upload(id, uploadBody(second, "pfx-pass"), conflict).exitCode, 0);
    const std::string tenantBefore = fileText(sandboxDir() / "azure.json");
    const auto refused = upload(id, uploadBody(third, "pfx-pass"), conflict);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.starts_with("ERROR: Conflict({\"error\":{\"code\":\"RequestConflict\"")) << refused.err;
    EXPECT_NE(refused.err.find("provisioning state is not terminal"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(fileText(sandboxDir() / "azure.json"), tenantBefore);
    EXPECT_EQ(provisioning(show(id)), "Updating");
    EXPECT_EQ(thumbprintOf(show(id)), secondThumbprint) << "the first update ends as it would have";

    // A change made elsewhere right after a look that found the domain at rest.
    const Env elsewhere = {{"QUENDA_SANDBOX_UPDATE_CONFLICT", "1"}, {"QUENDA_SANDBOX_CONCURRENT_UPDATE", "1"}};
    const json atRest = show(id, elsewhere);
    EXPECT_EQ(provisioning(atRest), "Succeeded");
    const auto raced = upload(id, uploadBody(third, "pfx-pass"), elsewhere);
    EXPECT_EQ(raced.exitCode, 1);
    EXPECT_NE(raced.err.find("\"code\":\"RequestConflict\""), std::string::npos) << raced.err;
    const json changing = show(id);
    EXPECT_EQ(provisioning(changing), "Updating");
    EXPECT_EQ(thumbprintOf(changing), secondThumbprint);
    const json changed = show(id);
    EXPECT_EQ(provisioning(changed), "Succeeded");
    EXPECT_EQ(thumbprintOf(changed), secondThumbprint) << "the change made elsewhere leaves the certificate";

    // Unsteered, an upload during an update takes the place of the one pending.
    ASSERT_EQ(upload(id, uploadBody(third, "pfx-pass"), {{"QUENDA_SANDBOX_UPDATE_SHOWS", "1"}}).exitCode, 0);
    ASSERT_EQ(upload(id, uploadBody(second, "pfx-pass")).exitCode, 0);
    EXPECT_EQ(provisioning(show(id)), "Updating");
    EXPECT_EQ(thumbprintOf(show(id)), secondThumbprint);
}

TEST_F(ManagedDomainTest, TheCallLogHoldsEveryCallsArgumentsButNoBody) {
    const std::string id = deploy();
    std::string secondThumbprint;
    const std::string second = makePfx("second", &secondThumbprint);
    const std::string body = uploadBody(second, "pfx-pass");
    ASSERT_EQ(upload(id, body).exitCode, 0);
    ASSERT_EQ(upload(id, uploadBody(second, "wrong")).exitCode, 1);

    std::ifstream log(sandboxDir() / "az-calls.jsonl");
    std::vector<json> calls;
    for (std::string line; std::getline(log, line);) {
        for (const std::string& secret : {second.substr(0, 64), firstPfx.substr(0, 64), std::string("pfx-pass"),
                                          std::string("sign-in-secret")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
        calls.push_back(json::parse(line, nullptr, false));
        ASSERT_TRUE(calls.back().is_object()) << line;
    }
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front()["argv"][0], "login");
    const json& accepted = calls[calls.size() - 2];
    EXPECT_EQ(accepted["argv"][0], "rest");
    EXPECT_EQ(accepted["standardInputRead"], true);
    EXPECT_EQ(accepted["standardInputBytes"], body.size());
    EXPECT_EQ(calls[0]["standardInputRead"], false);
}

}  // namespace
}  // namespace managed_domain_test
}  // namespace quenda
