// After the first day: `status` (with `--wait`) and `renew-cert` against the stateful sandbox,
// whose managed domain goes through its phases, reports the certificate it was given and
// serves it on a TLS listener of 127.0.0.1, as the domain's secure-LDAP endpoint.

#include "e2e/sandbox_tenant.hpp"
#include "e2e/unwritable_output.hpp"
#include "http/tls_probe.hpp"
#include "server/secure_ldap_listener.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quenda {
namespace {

namespace day_two_e2e {

using namespace e2e;  // the tenant and its names
using nlohmann::json;

const std::string PfxPassword = testing::SampleValue("PFX_CERTIFICATE_PASSWORD");

[[nodiscard]] std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tenant whose managed domain answers on a listener of 127.0.0.1, with openssl run through a
// wrapper that logs its arguments, so that the working files it was handed can be looked for
// after the run (they lie under /tmp, which other tests share).
class DayTwo {
public:
    DayTwo() {
        auto opened = sandbox::SecureLdapListener::Open(tenant.Dir().string());
        if (!opened) throw std::runtime_error(opened.error().Text());
        listener_ = std::move(*opened);
        for (const auto& [name, value] : base()) tenant.SetVariable(name, value);
        fs::create_directory(tools_.Path() / "bin");
        const fs::path wrapper = tools_.Path() / "bin/openssl";
        std::ofstream(wrapper) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opensslLog().string()
                               << "'\nexec /usr/bin/openssl \"$@\"\n";
        fs::permissions(wrapper, fs::perms::owner_all);
        tenant.SetVariable("PATH", testing::FakeToolsDir() + ":" + (tools_.Path() / "bin").string() + ":/usr/bin:/bin");
    }

    [[nodiscard]] fs::path opensslLog() const { return tools_.Path() / "openssl.log"; }

    // A variable a case steered, back to what this tenant runs with.
    void Restore(const std::string& name) {
        const auto variables = base();
        if (auto found = variables.find(name); found != variables.end()) {
            tenant.SetVariable(name, found->second);
        } else {
            tenant.UnsetVariable(name);
        }
    }

    // The certificate, the prerequisites, the managed domain and the directory entry.
    void Deploy() {
        auto pfx = tenant.Quenda({"generate-ssl-cert"});
        ASSERT_EQ(pfx.exitCode, 0) << pfx.err;
        tenant.SetVariable("PFX_CERTIFICATE_BASE64", pfx.out.substr(0, pfx.out.find('\n')));
        MakePrerequisites(tenant);
        auto deployed = tenant.Quenda({"deploy-azure"});
        ASSERT_EQ(deployed.exitCode, 0) << Failed("deploy-azure", deployed);
    }
    void RegisterWithTheManagementServer() {
        auto registered = tenant.Quenda({"deploy-vrx"});
        ASSERT_EQ(registered.exitCode, 0) << Failed("deploy-vrx", registered);
    }

    // What the endpoint serves now, by a handshake of the test's own.
    [[nodiscard]] std::string Served() const {
        auto served = http::ProbeTls("127.0.0.1", listener_->Port(), std::chrono::seconds(10));
        return served ? served->thumbprint : "(" + served.error().Text() + ")";
    }
    // The thumbprint the managed domain reports.
    [[nodiscard]] std::string Reported() const {
        auto shown = tenant.Az({"resource", "list", "--resource-type", "Microsoft.AAD/domainServices", "--query",
                                "[0].id", "-o", "tsv"});
        std::string id = shown.out.substr(0, shown.out.find('\n'));
        auto thumbprint = tenant.Az({"resource", "show", "--ids", id, "--api-version", "2022-12-01", "--query",
                                     "properties.ldapsSettings.certificateThumbprint", "-o", "tsv"});
        return thumbprint.out.substr(0, thumbprint.out.find('\n'));
    }

    // Every working path openssl was handed is gone again.
    void ExpectNoWorkingFileLeft() const {
        std::istringstream log(readAll(opensslLog()));
        for (std::string line; std::getline(log, line);) {
            if (line.find("/azure_vrx_") == std::string::npos && line.find("/quenda_") == std::string::npos) continue;
            EXPECT_FALSE(fs::exists(fs::symlink_status(line))) << line;
            EXPECT_FALSE(fs::exists(fs::path(line).parent_path())) << line;
        }
    }

    // No argument of any az call holds the PFX or its password.
    void ExpectNoSecretInAnyArgumentList(const std::string& pfxLine) const {
        std::istringstream log(readAll(tenant.Dir() / "az-calls.jsonl"));
        int calls = 0;
        for (std::string line; std::getline(log, line); ++calls) {
            const json call = json::parse(line);
            for (const auto& arg : call["argv"]) {
                const std::string text = arg.get<std::string>();
                EXPECT_EQ(text.find(PfxPassword), std::string::npos) << line;
                if (!pfxLine.empty()) {
                    EXPECT_EQ(text.find(pfxLine.substr(0, 64)), std::string::npos) << line;
                }
            }
        }
        EXPECT_GT(calls, 0);
    }

    Tenant tenant;

private:
    [[nodiscard]] std::map<std::string, std::string> base() const {
        return {{"QUENDA_SANDBOX_LDAPS_ADDRESS", "127.0.0.1"},
                {"SECURE_LDAP_PORT", std::to_string(listener_->Port())},
                {"PFX_CERTIFICATE_EXPIRY_DAYS", "365"}};
    }

    testing::TempDir tools_;
    std::unique_ptr<sandbox::SecureLdapListener> listener_;
};

// status --output json, read back: each check's status by its name (the last of a name wins).
struct Checklist {
    testing::RunResult run;
    json document;

    [[nodiscard]] std::vector<std::string> StatusesOf(const std::string& check) const {
        std::vector<std::string> found;
        if (!document.is_object()) return found;  // no checklist at all: a fatal line instead
        for (const auto& line : document.value("checks", json::array())) {
            if (line.value("check", "") == check) found.push_back(line.value("status", ""));
        }
        return found;
    }
    [[nodiscard]] std::string Line(const std::string& check) const {
        if (!document.is_object()) return "(no checklist)";
        for (const auto& line : document.value("checks", json::array())) {
            if (line.value("check", "") == check) return line.dump();
        }
        return "(no line " + check + ")";
    }
};

// The SHA-1 thumbprint of the certificate in a base64 PFX line, as openssl reads it.
[[nodiscard]] std::string thumbprintOf(const std::string& pfxLine) {
    auto opened = testing::RunBinary(
        {"/bin/sh",
         {"-c", "base64 -d | openssl pkcs12 -nokeys -clcerts -passin env:PW | openssl x509 -noout -fingerprint -sha1"},
         {{"PW", PfxPassword}},
         false,
         pfxLine});
    std::string fingerprint = opened.out.substr(opened.out.find('=') + 1);
    std::erase(fingerprint, ':');
    std::erase(fingerprint, '\n');
    return fingerprint;
}

[[nodiscard]] Checklist status(const DayTwo& d, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"status", "--output", "json"};
    args.insert(args.end(), extra.begin(), extra.end());
    Checklist list{d.tenant.Quenda(args), {}};
    list.document = json::parse(list.run.out, nullptr, false);
    return list;
}

TEST(DayTwo, StatusWaitEndsOnceTheDomainIsReady) {
    DayTwo d;
    d.tenant.SetVariable("QUENDA_SANDBOX_DOMAIN_READY_SHOWS", "3");
    d.Deploy();
    if (HasFatalFailure()) return;
    // Right after the template deployment the domain has no address yet: deploy-vrx would fail.
    auto early = status(d);
    EXPECT_EQ(early.run.exitCode, 0) << early.run.out << early.run.err;
    EXPECT_EQ(early.StatusesOf("managed domain"), std::vector<std::string>{"warn"}) << early.run.out;

    const fs::path pauses = d.tenant.Dir() / "pauses.log";
    d.tenant.SetVariable("QUENDA_FAST_PAUSE_LOG", pauses.string());
    auto waited = status(d, {"--wait"});
    ASSERT_EQ(waited.run.exitCode, 0) << waited.run.out << waited.run.err;
    EXPECT_EQ(waited.StatusesOf("managed domain"), std::vector<std::string>{"ok"}) << waited.run.out;
    EXPECT_EQ(waited.StatusesOf("TLS handshake"), std::vector<std::string>{"ok"}) << waited.Line("TLS handshake");
    EXPECT_NE(waited.run.err.find("Deploying"), std::string::npos) << waited.run.err;
    EXPECT_NE(readAll(pauses).find("30000"), std::string::npos) << readAll(pauses);
    // The time waited, on the made-up clock that the pauses move.
    EXPECT_NE(waited.run.err.find("30s"), std::string::npos) << waited.run.err;
    // Now the whole script goes on.
    d.RegisterWithTheManagementServer();
}

TEST(DayTwo, StatusWaitEndsWithOneOnADomainThatFails) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    d.tenant.SetVariable("QUENDA_SANDBOX_DOMAIN", "fail");
    auto waited = status(d, {"--wait"});
    EXPECT_EQ(waited.run.exitCode, 1) << waited.run.out << waited.run.err;
    EXPECT_EQ(waited.StatusesOf("managed domain"), std::vector<std::string>{"fail"}) << waited.run.out;
    EXPECT_NE(waited.StatusesOf("health alert"), std::vector<std::string>{}) << waited.run.out;
}

// What does not recover on its own ends the wait at its first sight, before any pause: a replica
// set Failed or TearingDown, and Microsoft's own network alert, whose severity is the number 2
// (as text, as in its example, or as a JSON number).
TEST(DayTwo, StatusWaitStopsAtOnceOnWhatDoesNotRecover) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    const fs::path pauses = d.tenant.Dir() / "pauses.log";
    d.tenant.SetVariable("QUENDA_FAST_PAUSE_LOG", pauses.string());
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        const char* check;
        const char* detail;
    };
    const Case cases[] = {
        {"a failed replica set", {{"QUENDA_SANDBOX_REPLICA_SET", "failed"}}, "replica set westeurope",
         "service status \\\"Failed\\\""},
        {"one tearing down", {{"QUENDA_SANDBOX_REPLICA_SET", "tearing-down"}}, "replica set westeurope", "TearingDown"},
        {"the network alert", {{"QUENDA_SANDBOX_HEALTH", "network"}}, "health alert", "AADDS104"},
        {"its severity as a JSON number",
         {{"QUENDA_SANDBOX_HEALTH", "network"}, {"QUENDA_SANDBOX_HEALTH_SEVERITY", "2"}}, "health alert",
         "read as critical"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.variables) d.tenant.SetVariable(name, value);
        fs::remove(pauses);
        auto waited = status(d, {"--wait", "--timeout", "10m"});
        EXPECT_EQ(waited.run.exitCode, 1) << waited.run.out << waited.run.err;
        EXPECT_EQ(waited.StatusesOf(c.check), std::vector<std::string>{"fail"}) << waited.run.out << waited.run.err;
        EXPECT_NE(waited.Line(c.check).find(c.detail), std::string::npos) << waited.Line(c.check);
        EXPECT_EQ(readAll(pauses), "") << "the wait paused before it ended";
        for (const auto& [name, value] : c.variables) d.Restore(name);
    }
}

// What Azure reports beside the portal's words, each a line: severities that are numbers or words
// nothing documents, replica sets that will not come back, the health monitors, judged by the
// time they last ran, and a time written without its zone.
TEST(DayTwo, StatusReadsTheDomainAsAzureReportsIt) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        const char* check;
        std::vector<std::string> statuses;
        const char* detail;  // a part of the first such line
        int exitCode;
    };
    const Case cases[] = {
        {"Microsoft's network alert, severity \"2\"", {{"QUENDA_SANDBOX_HEALTH", "network"}}, "health alert", {"fail"},
         "read as critical", 1},
        {"the same severity as a JSON number",
         {{"QUENDA_SANDBOX_HEALTH", "network"}, {"QUENDA_SANDBOX_HEALTH_SEVERITY", "2"}}, "health alert", {"fail"},
         "The managed domain is experiencing a network error", 1},
        {"a number nothing documents", {{"QUENDA_SANDBOX_HEALTH", "warning"}, {"QUENDA_SANDBOX_HEALTH_SEVERITY", "3"}},
         "health alert", {"warn"}, "(severity \\\"3\\\", read as a warning)", 0},
        {"a word nothing documents",
         {{"QUENDA_SANDBOX_HEALTH", "warning"}, {"QUENDA_SANDBOX_HEALTH_SEVERITY", "Error"}}, "health alert",
         {"warn"}, "read as a warning", 0},
        {"the portal's word for information",
         {{"QUENDA_SANDBOX_HEALTH", "warning"}, {"QUENDA_SANDBOX_HEALTH_SEVERITY", "Informational"}}, "health alert",
         {"ok"}, "Secure LDAP certificate expiring", 0},
        {"a failed replica set", {{"QUENDA_SANDBOX_REPLICA_SET", "failed"}}, "replica set westeurope", {"fail"},
         "support request", 1},
        {"one tearing down", {{"QUENDA_SANDBOX_REPLICA_SET", "tearing-down"}}, "replica set westeurope", {"fail"},
         "TearingDown", 1},
        {"monitors that ran lately", {{"QUENDA_SANDBOX_HEALTH_MONITORS", "current"}}, "health monitor", {"ok", "ok"},
         "Backup: Last backed up on ", 0},
        {"monitors that did not", {{"QUENDA_SANDBOX_HEALTH_MONITORS", "stale"}}, "health monitor", {"warn", "warn"},
         "older than 14 days", 0},
        // Read as UTC, not refused: the end is still the certificate's own.
        {"a certificate's end without its zone", {{"QUENDA_SANDBOX_CERT_END", "no-zone"}}, "certificate", {"ok"},
         "valid until", 0},
        {"the same, within 30 days", {{"QUENDA_SANDBOX_CERT_END", "no-zone"}, {"QUENDA_SANDBOX_CERT_DAYS_LEFT", "10"}},
         "certificate", {"warn"}, "renew-cert", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.variables) d.tenant.SetVariable(name, value);
        auto list = status(d);
        EXPECT_EQ(list.run.exitCode, c.exitCode) << list.run.out << list.run.err;
        EXPECT_EQ(list.StatusesOf(c.check), c.statuses) << list.run.out << list.run.err;
        EXPECT_NE(list.Line(c.check).find(c.detail), std::string::npos) << list.Line(c.check);
        for (const auto& [name, value] : c.variables) d.Restore(name);
    }
}

// One deployed tenant, one steered difference a case.
TEST(DayTwo, StatusReportsEachCaseWithItsLine) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    d.RegisterWithTheManagementServer();
    if (HasFatalFailure()) return;
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        const char* check;
        const char* status;
        const char* detail;  // a part of the line's detail or advice
        int exitCode;
    };
    const Case cases[] = {
        {"all is well", {}, "TLS handshake", "ok", "serves the certificate Azure reports", 0},
        {"an entry that points where the domain is", {}, "management server entry", "ok", "as Azure reports", 0},
        {"a certificate that ends within 30 days", {{"QUENDA_SANDBOX_CERT_DAYS_LEFT", "10"}}, "certificate", "warn",
         "renew-cert", 0},
        {"a certificate that has ended", {{"QUENDA_SANDBOX_CERT_DAYS_LEFT", "-1"}}, "certificate", "fail",
         "renew-cert", 1},
        {"an address that moved", {{"QUENDA_SANDBOX_LDAPS_ADDRESS", "127.0.0.2"}}, "management server entry", "warn",
         "set 127.0.0.2 as its address on the management server", 0},
        {"an endpoint this machine cannot reach", {{"SECURE_LDAP_PORT", "1"}}, "TLS handshake", "warn",
         "cannot be reached from this machine", 0},
        {"a warning of Azure's health check", {{"QUENDA_SANDBOX_HEALTH", "warning"}}, "health alert", "warn", "", 0},
        {"a critical alert", {{"QUENDA_SANDBOX_HEALTH", "critical"}}, "health alert", "fail", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.variables) d.tenant.SetVariable(name, value);
        auto list = status(d);
        EXPECT_EQ(list.run.exitCode, c.exitCode) << list.run.out << list.run.err;
        const std::vector<std::string> statuses = list.StatusesOf(c.check);
        EXPECT_EQ(statuses, std::vector<std::string>{c.status}) << list.run.out;
        EXPECT_NE(list.Line(c.check).find(c.detail), std::string::npos) << list.Line(c.check);
        for (const auto& [name, value] : c.variables) d.Restore(name);
    }
}

TEST(DayTwo, RenewCertChangesWhatTheEndpointServes) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    const std::string before = d.Served();
    ASSERT_EQ(before.size(), 40u) << before;
    ASSERT_EQ(d.Reported(), before);

    auto renewed = d.tenant.Quenda({"renew-cert"});
    ASSERT_EQ(renewed.exitCode, 0) << renewed.out << renewed.err;
    // One line on standard output: the new PFX, for PFX_CERTIFICATE_BASE64.
    ASSERT_FALSE(renewed.out.empty());
    EXPECT_EQ(renewed.out.find('\n'), renewed.out.size() - 1) << renewed.out;
    const std::string pfxLine = renewed.out.substr(0, renewed.out.size() - 1);
    EXPECT_EQ(pfxLine.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);

    const std::string after = d.Served();
    EXPECT_EQ(after.size(), 40u) << after;
    EXPECT_NE(after, before);
    EXPECT_EQ(d.Reported(), after);
    EXPECT_NE(renewed.err.find(after), std::string::npos) << renewed.err;

    // The printed line is the certificate now served.
    EXPECT_EQ(thumbprintOf(pfxLine), after);
    auto list = status(d);
    EXPECT_EQ(list.StatusesOf("TLS handshake"), std::vector<std::string>{"ok"}) << list.run.out;

    d.ExpectNoWorkingFileLeft();
    d.ExpectNoSecretInAnyArgumentList(pfxLine);
}

// Refused by Azure, or stopped by Ctrl-C while az sends it: the domain keeps its certificate.
TEST(DayTwo, RenewCertLeavesTheOldCertificateWhenTheUploadFails) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    const std::string before = d.Served();
    ASSERT_EQ(before.size(), 40u) << before;
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
        const char* fatal;
    };
    for (const Case& c : {Case{"refused", "QUENDA_SANDBOX_UPLOAD", "refuse", "keeps its certificate"},
                          Case{"interrupted", "QUENDA_SANDBOX_INTERRUPT", "secure-ldap-certificate-upload",
                               "interrupted"}}) {
        SCOPED_TRACE(c.name);
        d.tenant.SetVariable(c.variable, c.value);
        auto renewed = d.tenant.Quenda({"renew-cert"});
        d.tenant.SetVariable(c.variable, "");
        EXPECT_EQ(renewed.exitCode, 1) << renewed.out << renewed.err;
        EXPECT_NE(renewed.err.find(c.fatal), std::string::npos) << renewed.err;
        // One fatal line is one line: az's trailing line feed does not break it in two.
        std::istringstream lines(renewed.err);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_THAT(line, ::testing::MatchesRegex("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} .+")) << renewed.err;
        }
        EXPECT_EQ(d.Served(), before);
        EXPECT_EQ(d.Reported(), before);
    }
    d.ExpectNoWorkingFileLeft();
    d.ExpectNoSecretInAnyArgumentList("");
}

// Azure takes the upload of a certificate it cannot use and refuses it as the update ends: the run
// follows the update, ends with one on Azure's refusal, and prints no PFX line Azure never took.
TEST(DayTwo, RenewCertTellsARefusalThatComesAsTheUpdateEnds) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    const std::string before = d.Served();
    ASSERT_EQ(before.size(), 40u) << before;
    d.tenant.SetVariable("QUENDA_SANDBOX_UPLOAD", "refuse");
    d.tenant.SetVariable("QUENDA_SANDBOX_CERT_REFUSAL", "later");
    d.tenant.SetVariable("QUENDA_SANDBOX_UPDATE_SHOWS", "2");
    const fs::path pauses = d.tenant.Dir() / "pauses.log";
    d.tenant.SetVariable("QUENDA_FAST_PAUSE_LOG", pauses.string());

    auto renewed = d.tenant.Quenda({"renew-cert"});

    EXPECT_EQ(renewed.exitCode, 1) << renewed.out << renewed.err;
    EXPECT_EQ(renewed.out, "") << "no PFX line for a certificate Azure refused";
    EXPECT_NE(renewed.err.find("Azure refused the new certificate "), std::string::npos) << renewed.err;
    EXPECT_NE(renewed.err.find("its update ended with the managed domain back at \"Succeeded\" and still the "
                               "certificate " + before),
              std::string::npos)
        << renewed.err;
    EXPECT_EQ(renewed.err.find("may still apply it"), std::string::npos) << renewed.err;
    // Ended with the update, two looks on: not at the time-out's thirty minutes.
    std::istringstream logged(readAll(pauses));
    int paused = 0;
    for (std::string line; std::getline(logged, line);) paused += line == "30000";
    EXPECT_EQ(paused, 2) << readAll(pauses);
    EXPECT_EQ(d.Served(), before);
    EXPECT_EQ(d.Reported(), before);
    d.ExpectNoWorkingFileLeft();
    d.ExpectNoSecretInAnyArgumentList("");
}

// While an update of the domain runs, Azure takes no other change: renew-cert says so, whether
// its first look sees the update or the update begins after it (Azure's 409), and changes
// nothing.
TEST(DayTwo, RenewCertDuringAnotherUpdateSaysSoAndChangesNothing) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    const std::string before = d.Served();
    ASSERT_EQ(before.size(), 40u) << before;
    d.tenant.SetVariable("QUENDA_SANDBOX_UPDATE_CONFLICT", "1");
    struct Case {
        const char* name;
        bool beforeTheRun;  // the change made elsewhere begins before renew-cert's first look, else right after it
        const char* fatal;
    };
    const Case cases[] = {
        {"seen by the first look", true, "is in the provisioning state \"Updating\", not \"Succeeded\""},
        {"begun after the first look", false,
         "is under way, and Azure takes no other change until it ends: wait for it (quenda status --wait) and run "
         "renew-cert again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.tenant.SetVariable("QUENDA_SANDBOX_CONCURRENT_UPDATE", "1");
        if (c.beforeTheRun) {
            (void)d.Reported();  // a look, after which the change begins
            d.Restore("QUENDA_SANDBOX_CONCURRENT_UPDATE");
        }
        auto renewed = d.tenant.Quenda({"renew-cert"});
        d.Restore("QUENDA_SANDBOX_CONCURRENT_UPDATE");
        EXPECT_EQ(renewed.exitCode, 1) << renewed.out << renewed.err;
        EXPECT_EQ(renewed.out, "");
        EXPECT_NE(renewed.err.find(c.fatal), std::string::npos) << renewed.err;
        EXPECT_NE(renewed.err.find("; the managed domain keeps its certificate"), std::string::npos) << renewed.err;
        EXPECT_EQ(renewed.err.find("refused the new certificate"), std::string::npos) << renewed.err;
        // The change made elsewhere ends as it would have, the certificate as it was.
        EXPECT_EQ(d.Reported(), before);
        EXPECT_EQ(d.Reported(), before);
        EXPECT_EQ(d.Served(), before);
    }
    d.ExpectNoWorkingFileLeft();
}

// Standard output that cannot take the result: status ends with one and says so; renew-cert
// either stops before the upload (where that can be known) or saves the line where it says.
TEST(DayTwo, OutputThatCannotBeWrittenLosesNothing) {
    DayTwo d;
    d.Deploy();
    if (HasFatalFailure()) return;
    testing::TempDir scratch;
    for (testing::Unwritable how : e2e::EveryUnwritable) {
        SCOPED_TRACE(testing::UnwritableName(how));
        auto listed = e2e::RunWithUnwritableOutput(d.tenant.QuendaRequest({"status"}), how, scratch.Path());
        EXPECT_EQ(listed.termSignal, 0);
        EXPECT_EQ(listed.exitCode, 1);
        EXPECT_EQ(listed.err, e2e::WriteFailureLine(how));

        const std::string before = d.Served();
        auto renewed = e2e::RunWithUnwritableOutput(d.tenant.QuendaRequest({"renew-cert"}), how, scratch.Path());
        EXPECT_EQ(renewed.termSignal, 0);
        EXPECT_EQ(renewed.exitCode, 1);
        EXPECT_NE(renewed.err.find(e2e::WriteFailureLine(how)), std::string::npos) << renewed.err;
        std::vector<fs::path> saved;
        for (const auto& entry : fs::directory_iterator(d.tenant.home())) {
            if (entry.path().filename().string().starts_with("quenda-renewed-")) saved.push_back(entry.path());
        }
        if (how != testing::Unwritable::Full) {
            // Known before the upload: the domain keeps what it serves.
            EXPECT_NE(renewed.err.find("so it was not uploaded; the managed domain keeps its certificate"),
                      std::string::npos) << renewed.err;
            EXPECT_EQ(d.Served(), before);
            EXPECT_TRUE(saved.empty());
            continue;
        }
        // Found out only by the write, after Azure has taken the certificate.
        const std::string after = d.Served();
        EXPECT_NE(after, before);
        ASSERT_EQ(saved.size(), 1u) << renewed.err;
        EXPECT_NE(renewed.err.find("is saved in \"" + saved[0].string() + "\""), std::string::npos) << renewed.err;
        EXPECT_NE(renewed.err.find("delete the file once PFX_CERTIFICATE_BASE64 is set"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat(saved[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::string line = readAll(saved[0]);
        ASSERT_TRUE(line.ends_with('\n'));
        line.pop_back();
        EXPECT_EQ(thumbprintOf(line), after);
        fs::remove(saved[0]);
    }
    d.ExpectNoWorkingFileLeft();
}

}  // namespace day_two_e2e

}  // namespace
}  // namespace quenda
