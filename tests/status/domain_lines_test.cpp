#include "status/domain_lines.hpp"

#include "support/fixtures/azure/managed_domain.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using Line = std::pair<std::string, Status>;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::FirstReplicaSet;
using testing::SecureLdapSettings;

// The healthy domain's certificate ends 2030-01-01.
const auto Now = std::chrono::sys_days{std::chrono::year{2029} / 6 / 1};

[[nodiscard]] std::vector<CheckResult> statusLines(const json& resource) {
    auto domain = ParseManagedDomain(resource.dump());
    if (!domain) throw std::runtime_error(domain.error().Text());
    std::vector<CheckResult> lines = DomainLines(*domain, Now);
    for (CheckResult& line : SecureLdapLines(*domain, Now)) lines.push_back(std::move(line));
    return lines;
}

[[nodiscard]] std::vector<Line> shapeOf(const std::vector<CheckResult>& lines) {
    std::vector<Line> shape;
    for (const CheckResult& line : lines) shape.emplace_back(line.label, line.status);
    return shape;
}

[[nodiscard]] const CheckResult& lineNamed(const std::vector<CheckResult>& lines, const std::string& check) {
    for (const CheckResult& line : lines) {
        if (line.label == check) return line;
    }
    throw std::runtime_error("no line " + check);
}

[[nodiscard]] json alert(const std::string& name, const std::string& severity) {
    return {{"id", "AADDS1"},
            {"name", name},
            {"issue", name + " is the issue"},
            {"severity", severity},
            {"resolutionUri", "https://aka.example.org/" + name}};
}

[[nodiscard]] std::string isoDate(std::chrono::system_clock::time_point when) {
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day date{day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT00:00:00Z", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

const std::vector<Line> HealthyLines = {{"managed domain", Status::Ok},      {"replica set westeurope", Status::Ok},
                                        {"secure LDAP", Status::Ok},         {"external access", Status::Ok},
                                        {"secure LDAP address", Status::Ok}, {"certificate", Status::Ok}};

[[nodiscard]] std::vector<Line> healthyWith(const std::string& check, Status status) {
    std::vector<Line> lines = HealthyLines;
    for (Line& line : lines) {
        if (line.first == check) line.second = status;
    }
    return lines;
}

TEST(StatusDomainLines, WhatAzureReportsAgainstTheLines) {
    struct Case {
        std::string name;
        std::function<void(json&)> change;
        std::vector<Line> want;
        std::string check;  // the line whose words are looked at, when set
        std::string wantDetail;
        std::string wantAdvice;
    };
    const Case cases[] = {
        {"healthy", [](json&) {}, HealthyLines, "replica set westeurope", "domain controllers 10.0.0.4, 10.0.0.5", ""},
        {"expiring within 30 days",
         [](json& r) { SecureLdapSettings(r)["certificateNotAfter"] = isoDate(Now + std::chrono::days(10)); },
         healthyWith("certificate", Status::Warn), "certificate", "thumbprint 9154A390F0C387D679E0DD040701745CDFED67F3, expires on 2029-06-11",
         "renew-cert"},
        {"expired", [](json& r) { SecureLdapSettings(r)["certificateNotAfter"] = "2029-05-31T00:00:00Z"; },
         healthyWith("certificate", Status::Fail), "certificate", "expired on 2029-05-31", "renew-cert"},
        {"no certificate yet", [](json& r) { SecureLdapSettings(r).erase("certificateThumbprint"); },
         healthyWith("certificate", Status::Fail), "certificate", "Azure reports none", "renew-cert"},
        {"still provisioning", [](json& r) { r["properties"]["provisioningState"] = "Updating"; },
         healthyWith("managed domain", Status::Warn), "managed domain", "provisioning state \"Updating\"", "--wait"},
        {"provisioning failed", [](json& r) { r["properties"]["provisioningState"] = "Failed"; },
         healthyWith("managed domain", Status::Fail), "managed domain", "\"Failed\"", "deploy-azure"},
        // Neither comes back on its own: no --wait advice.
        {"replica set failed", [](json& r) { FirstReplicaSet(r)["serviceStatus"] = "Failed"; },
         healthyWith("replica set westeurope", Status::Fail), "replica set westeurope", "service status \"Failed\"",
         "support request"},
        {"replica set tearing down", [](json& r) { FirstReplicaSet(r)["serviceStatus"] = "TearingDown"; },
         healthyWith("replica set westeurope", Status::Fail), "replica set westeurope",
         "service status \"TearingDown\"", "deploy-azure"},
        {"replica set deploying without controllers",
         [](json& r) {
             FirstReplicaSet(r)["serviceStatus"] = "Deploying";
             FirstReplicaSet(r)["domainControllerIpAddress"] = json::array();
         },
         healthyWith("replica set westeurope", Status::Warn), "replica set westeurope",
         "service status \"Deploying\", no domain controller address yet", ""},
        // Each alert is its own line, with its resolution as the advice whatever its severity.
        {"alerts by severity",
         [](json& r) {
             FirstReplicaSet(r)["serviceStatus"] = "Needs attention (critical)";
             FirstReplicaSet(r)["healthAlerts"] = {alert("NSG blocks", "Critical"), alert("Expiring", "Warning"),
                                                   alert("Sync note", "Informational")};
         },
         {{"managed domain", Status::Ok},
          {"replica set westeurope", Status::Warn},
          {"health alert", Status::Fail},
          {"health alert", Status::Warn},
          {"health alert", Status::Ok},
          {"secure LDAP", Status::Ok},
          {"external access", Status::Ok},
          {"secure LDAP address", Status::Ok},
          {"certificate", Status::Ok}},
         "health alert", "NSG blocks: NSG blocks is the issue", "https://aka.example.org/NSG blocks"},
        // Without secure LDAP the lines of its parts would say nothing more.
        {"secure LDAP disabled",
         [](json& r) {
             SecureLdapSettings(r) = {{"ldaps", "Disabled"}, {"externalAccess", "Disabled"}};
             FirstReplicaSet(r).erase("externalAccessIpAddress");
         },
         {{"managed domain", Status::Ok}, {"replica set westeurope", Status::Ok}, {"secure LDAP", Status::Fail}},
         "secure LDAP", "disabled", "generate-ssl-cert"},
        {"external access disabled",
         [](json& r) {
             SecureLdapSettings(r)["externalAccess"] = "Disabled";
             FirstReplicaSet(r).erase("externalAccessIpAddress");
         },
         {{"managed domain", Status::Ok},
          {"replica set westeurope", Status::Ok},
          {"secure LDAP", Status::Ok},
          {"external access", Status::Fail},
          {"certificate", Status::Ok}},
         "external access", "disabled", "internet"},
        {"no public address yet", [](json& r) { FirstReplicaSet(r)["externalAccessIpAddress"] = ""; },
         healthyWith("secure LDAP address", Status::Warn), "secure LDAP address", "Azure reports none yet", "--wait"},
        {"no replica set yet", [](json& r) { r["properties"]["replicaSets"] = json::array(); },
         {{"managed domain", Status::Ok},
          {"replica set", Status::Warn},
          {"secure LDAP", Status::Ok},
          {"external access", Status::Ok},
          {"secure LDAP address", Status::Warn},
          {"certificate", Status::Ok}},
         "replica set", "Azure reports none yet", "--wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json resource = testing::HealthyDomainResource();
        c.change(resource);
        const std::vector<CheckResult> lines = statusLines(resource);
        EXPECT_EQ(shapeOf(lines), c.want);
        if (c.check.empty()) continue;
        const CheckResult& line = lineNamed(lines, c.check);
        EXPECT_NE(line.detail.find(c.wantDetail), std::string::npos) << line.detail;
        EXPECT_NE(line.advice.find(c.wantAdvice), std::string::npos) << line.advice;
    }
}

// The severity as Azure wrote it is in the line; what is not known to be informational warns.
TEST(StatusDomainLines, AlertsShowTheSeverityAsWritten) {
    struct Case {
        std::string name;
        json severity;
        Status want;
        std::string wantDetail;
    };
    const Case cases[] = {
        {"Microsoft's example", "2", Status::Fail, R"((severity "2", read as critical))"},
        {"a JSON number", 2, Status::Fail, R"((severity "2", read as critical))"},
        {"a number nothing documents", "3", Status::Warn, R"((severity "3", read as a warning))"},
        {"a word nothing documents", "Error", Status::Warn, R"((severity "Error", read as a warning))"},
        {"none", "", Status::Warn, "(no severity, read as a warning)"},
        {"the portal's words", "Warning", Status::Warn, R"((severity "Warning"))"},
        {"", "Informational", Status::Ok, R"((severity "Informational"))"},
        {"", "Critical", Status::Fail, R"((severity "Critical"))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.severity.dump());
        json resource = testing::HealthyDomainResource();
        json network = alert("Network error", "");
        network["id"] = "AADDS104";
        network["severity"] = c.severity;
        FirstReplicaSet(resource)["healthAlerts"] = {network};
        const CheckResult line = lineNamed(statusLines(resource), "health alert");
        EXPECT_EQ(line.status, c.want);
        EXPECT_EQ(line.detail, "AADDS104 Network error: Network error is the issue " + c.wantDetail);
        EXPECT_EQ(line.advice, "https://aka.example.org/Network error");
    }
}

// A monitor warns only when the time in its words is older than Microsoft's bound for it: 14
// days for the backup, three for the synchronization.
TEST(StatusDomainLines, HealthMonitorsByTheTimeTheyName) {
    using namespace std::chrono;
    // "Tue, 18 Sep 2018 03:37:04 GMT" for an instant.
    auto http = [](system_clock::time_point when) {
        const auto day = floor<days>(when);
        const year_month_day date{day};
        const hh_mm_ss time{floor<seconds>(when - day)};
        static const char* const Weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char text[40];
        std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                      Weekdays[weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                      Months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()));
        return std::string(text);
    };
    struct Case {
        std::string name;
        std::string id;
        std::string monitor;
        std::string details;
        Status want;
    };
    const Case cases[] = {
        {"a backup a day old", "AADDS501", "Backup", "Last backed up on " + http(Now - days(1)), Status::Ok},
        {"a backup 14 days old", "AADDS501", "Backup", "Last backed up on " + http(Now - days(14)), Status::Ok},
        {"a backup 15 days old", "AADDS501", "Backup", "Last backed up on " + http(Now - days(15)), Status::Warn},
        {"known by its name", "", "Backup", "Last backed up on " + http(Now - days(15)), Status::Warn},
        {"known by its id", "AADDS501", "Sauvegarde", "Last backed up on " + http(Now - days(15)), Status::Warn},
        {"a new domain's", "AADDS501", "Backup", "Never backed up", Status::Ok},
        {"a synchronization an hour old", "AADDS500", "Synchronization with Azure AD",
         "Synchronized on " + http(Now - hours(1)) + ".", Status::Ok},
        {"a synchronization four days old", "AADDS500", "Synchronization with Microsoft Entra ID",
         "Synchronized on " + http(Now - days(4)) + ".", Status::Warn},
        {"words without a time", "AADDS500", "Synchronization with Azure AD", "Synchronizing", Status::Ok},
        {"a monitor without a bound", "AADDS599", "Patching", "Patched on " + http(Now - days(400)), Status::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json resource = testing::HealthyDomainResource();
        FirstReplicaSet(resource)["healthMonitors"] = {{{"id", c.id}, {"name", c.monitor}, {"details", c.details}}};
        const std::vector<CheckResult> lines = statusLines(resource);
        std::vector<Line> want = HealthyLines;
        want.insert(want.begin() + 2, Line{"health monitor", c.want});
        EXPECT_EQ(shapeOf(lines), want);
        const CheckResult& line = lineNamed(lines, "health monitor");
        EXPECT_EQ(line.detail, c.monitor + ": " + c.details);
        if (c.want == Status::Warn) {
            EXPECT_NE(line.advice.find("support request"), std::string::npos) << line.advice;
        } else {
            EXPECT_EQ(line.advice, "");
        }
    }
}

TEST(StatusDomainLines, AMissingDomainSaysWhereAndWhatToRun) {
    const CheckResult missing =
        DomainLookupLine(Error::Plain("there is no managed domain aadds.example.org in resource group rg-vrx"));
    EXPECT_EQ(missing.status, Status::Fail);
    EXPECT_EQ(missing.detail, "there is no managed domain aadds.example.org in resource group rg-vrx");
    EXPECT_EQ(missing.advice, "run deploy-azure first");
    // az failing to look is no sign that the domain is missing.
    const CheckResult unknown = DomainLookupLine(Error::Wrap("cannot look up the managed domain aadds.example.org",
                                                             Error::Plain("ERROR: Please run 'az login'")));
    EXPECT_EQ(unknown.status, Status::Fail);
    EXPECT_EQ(unknown.advice.find("deploy-azure"), std::string::npos) << unknown.advice;
    // Azure's answer that the resource group does not exist is: deploy-azure has not made it yet.
    const CheckResult noGroup = DomainLookupLine(
        Error::Wrap("cannot look up the managed domain aadds.example.org in resource group rg-vrx",
                    Error::Plain("ERROR: (ResourceGroupNotFound) Resource group 'rg-vrx' could not be found.\n")));
    EXPECT_EQ(noGroup.status, Status::Fail);
    EXPECT_EQ(noGroup.advice, "run deploy-azure first");
}

}  // namespace
}  // namespace quenda
