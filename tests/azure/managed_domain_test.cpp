#include "azure/managed_domain.hpp"

#include "config/config_store.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/azure/managed_domain.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace quenda {
namespace {

using namespace std::chrono;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Exited;
using testing::ScriptedRunner;

// These rows are alike in both dialects; an explicit one keeps auto's `az version` out of the
// scripts below.
struct ClassicDialect {
    ClassicDialect() { ConfigStoreInstance().Set("AZ_CLI_DIALECT", "classic"); }
    ~ClassicDialect() { ConfigStoreInstance().resetForTest(); }
    ClassicDialect(const ClassicDialect&) = delete;
    ClassicDialect& operator=(const ClassicDialect&) = delete;
};

sys_seconds utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

TEST(ParseManagedDomain, ReadsTheResourceAzureReports) {
    auto domain = ParseManagedDomain(testing::ManagedDomainResourceJson());
    ASSERT_TRUE(domain.has_value()) << domain.error().Text();

    EXPECT_EQ(domain->id, testing::ManagedDomainResourceId);
    EXPECT_EQ(domain->domainName, "TestDomainService.com");
    EXPECT_EQ(domain->provisioningState, "Succeeded");
    EXPECT_TRUE(domain->secureLdap.enabled);
    EXPECT_TRUE(domain->secureLdap.externalAccess);
    EXPECT_EQ(domain->secureLdap.certificateThumbprint, "9154A390F0C387D679E0DD040701745CDFED67F3");
    ASSERT_TRUE(domain->secureLdap.certificateNotAfter.has_value());
    EXPECT_EQ(*domain->secureLdap.certificateNotAfter, utc(2018, 2, 15, 21, 43, 21));

    ASSERT_EQ(domain->replicaSets.size(), 2u);
    const DomainReplicaSet& west = domain->replicaSets[0];
    EXPECT_EQ(west.location, "West US");
    EXPECT_EQ(west.serviceStatus, "Running");
    EXPECT_EQ(west.domainControllerIpAddresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(west.externalAccessIpAddress, "13.64.148.151");
    EXPECT_TRUE(west.healthAlerts.empty());
    const DomainReplicaSet& east = domain->replicaSets[1];
    EXPECT_EQ(east.serviceStatus, "Needs attention (warning)");
    EXPECT_EQ(east.externalAccessIpAddress, "");
    ASSERT_EQ(east.healthAlerts.size(), 1u);
    EXPECT_EQ(east.healthAlerts[0].name, "Secure LDAP certificate expiring");
    EXPECT_EQ(east.healthAlerts[0].issue, "The secure LDAP certificate for the managed domain will expire soon.");
    EXPECT_EQ(east.healthAlerts[0].severity, "Warning");
    EXPECT_EQ(east.healthAlerts[0].resolutionUri, "https://learn.example.org/secure-ldap-expiring");

    EXPECT_EQ(domain->SecureLdapAddress(), "13.64.148.151");
}

// While the domain deploys, and before secure LDAP is set up, Azure leaves members out or
// writes null for them; old API versions kept the address in ldapsSettings.
TEST(ParseManagedDomain, PartialDocumentsLeaveWhatIsMissingEmpty) {
    struct Case {
        std::string name;
        std::string input;
        std::string wantState;
        bool wantLdaps;
        size_t wantReplicaSets;
        std::string wantAddress;
    };
    const Case cases[] = {
        {"an empty object", "{}", "", false, 0, ""},
        {"deploying, without ldapsSettings",
         R"({"properties":{"provisioningState":"Creating","replicaSets":[{"location":"West US"}]}})", "Creating",
         false, 1, ""},
        {"members written as null",
         R"({"id":null,"properties":{"provisioningState":"Succeeded","replicaSets":null,)"
         R"("ldapsSettings":{"ldaps":"Disabled","certificateThumbprint":null,"certificateNotAfter":null}}})",
         "Succeeded", false, 0, ""},
        {"the old member's address when the replica set has none",
         R"({"properties":{"ldapsSettings":{"ldaps":"Enabled","externalAccessIpAddress":"52.1.2.3"},)"
         R"("replicaSets":[{"externalAccessIpAddress":""}]}})",
         "", true, 1, "52.1.2.3"},
        {"the replica set's address before the old member's",
         R"({"properties":{"ldapsSettings":{"ldaps":"Enabled","externalAccessIpAddress":"52.1.2.3"},)"
         R"("replicaSets":[{"externalAccessIpAddress":"20.1.2.3"}]}})",
         "", true, 1, "20.1.2.3"},
        {"members this does not read", R"({"sku":"Enterprise","properties":{"version":2,"ldapsSettings":{"x":[1]}}})",
         "", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto domain = ParseManagedDomain(c.input);
        ASSERT_TRUE(domain.has_value()) << domain.error().Text();
        EXPECT_EQ(domain->provisioningState, c.wantState);
        EXPECT_EQ(domain->secureLdap.enabled, c.wantLdaps);
        EXPECT_EQ(domain->replicaSets.size(), c.wantReplicaSets);
        EXPECT_EQ(domain->SecureLdapAddress(), c.wantAddress);
        EXPECT_EQ(domain->secureLdap.certificateThumbprint, "");
        EXPECT_FALSE(domain->secureLdap.certificateNotAfter.has_value());
    }
}

// The replica set of Microsoft's GetDomainService example (2022-12-01): its health monitors and
// the network alert whose severity is the text "2"; a severity that comes as a JSON number is
// read as the same text, not refused.
TEST(ParseManagedDomain, ReadsHealthMonitorsAndSeveritiesAsText) {
    const json example = json::parse(R"({"properties":{"replicaSets":[{
        "serviceStatus": "Running",
        "healthLastEvaluated": "15 Feb 2018 21:43:21 GMT",
        "healthMonitors": [
          {"id": "AADDS501", "name": "Backup", "details": "Last backed up on Tue, 18 Sep 2018 03:37:04 GMT"},
          {"id": "AADDS500", "name": "Synchronization with Azure AD",
           "details": "Synchronized on Tue, 18 Sep 2018 16:47:57 GMT."}
        ],
        "healthAlerts": [{
          "id": "AADDS104",
          "name": "The managed domain is experiencing a network error",
          "issue": "Microsoft is unable to reach the domain controllers for this managed domain.",
          "severity": "2",
          "raised": "2018-09-18T01:55:40.7834289Z",
          "resolutionUri": "https://aka.ms/aadds-neterr"
        }]}]}})");
    auto domain = ParseManagedDomain(example.dump());
    ASSERT_TRUE(domain.has_value()) << domain.error().Text();
    const DomainReplicaSet& set = domain->replicaSets.at(0);
    ASSERT_EQ(set.healthMonitors.size(), 2u);
    EXPECT_EQ(set.healthMonitors[0].id, "AADDS501");
    EXPECT_EQ(set.healthMonitors[0].name, "Backup");
    EXPECT_EQ(set.healthMonitors[0].details, "Last backed up on Tue, 18 Sep 2018 03:37:04 GMT");
    EXPECT_EQ(set.healthMonitors[1].name, "Synchronization with Azure AD");
    ASSERT_EQ(set.healthAlerts.size(), 1u);
    EXPECT_EQ(set.healthAlerts[0].id, "AADDS104");
    EXPECT_EQ(set.healthAlerts[0].severity, "2");

    struct Case {
        std::string name;
        json severity;
        std::string want;
    };
    const Case numbers[] = {
        {"a whole number", 2, "2"},
        {"a negative one", -1, "-1"},
        {"a fraction", 2.5, "2.5"},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.name);
        json resource = example;
        resource["properties"]["replicaSets"][0]["healthAlerts"][0]["severity"] = c.severity;
        auto read = ParseManagedDomain(resource.dump());
        ASSERT_TRUE(read.has_value()) << read.error().Text();
        EXPECT_EQ(read->replicaSets[0].healthAlerts[0].severity, c.want);
        EXPECT_EQ(read->replicaSets[0].healthMonitors.size(), 2u);
    }
}

TEST(ParseManagedDomain, WrongTypesAndOtherDocumentsFailNamingWhere) {
    struct Case {
        std::string name;
        std::string input;
        std::string wantError;
    };
    const Case cases[] = {
        {"no JSON", "ERROR: something", "the managed domain's resource is no JSON"},
        {"an empty answer", "", "the managed domain's resource is no JSON"},
        {"a list", "[]", "the managed domain's resource is a list, not an object"},
        {"properties of the wrong type", R"({"properties":"x"})",
         "the managed domain's properties is a text, not an object"},
        {"a state that is a number", R"({"properties":{"provisioningState":3}})",
         "the managed domain's properties.provisioningState is a number, not a text"},
        {"replica sets as an object", R"({"properties":{"replicaSets":{}}})",
         "the managed domain's properties.replicaSets is an object, not a list"},
        {"an address list holding a number",
         R"({"properties":{"replicaSets":[{},{"domainControllerIpAddress":["10.0.0.1",4]}]}})",
         "the managed domain's properties.replicaSets[1].domainControllerIpAddress[1] is a number, not a text"},
        {"an alert that is a text", R"({"properties":{"replicaSets":[{"healthAlerts":["bad"]}]}})",
         "the managed domain's properties.replicaSets[0].healthAlerts[0] is a text, not an object"},
        {"a severity that is a list", R"({"properties":{"replicaSets":[{"healthAlerts":[{"severity":[2]}]}]}})",
         "the managed domain's properties.replicaSets[0].healthAlerts[0].severity is a list, not a text"},
        {"monitors as an object", R"({"properties":{"replicaSets":[{"healthMonitors":{}}]}})",
         "the managed domain's properties.replicaSets[0].healthMonitors is an object, not a list"},
        {"a monitor's details as a number", R"({"properties":{"replicaSets":[{"healthMonitors":[{"details":1}]}]}})",
         "the managed domain's properties.replicaSets[0].healthMonitors[0].details is a number, not a text"},
        {"ldaps as a boolean", R"({"properties":{"ldapsSettings":{"ldaps":true}}})",
         "the managed domain's properties.ldapsSettings.ldaps is a boolean, not a text"},
        {"an expiry that is no date", R"({"properties":{"ldapsSettings":{"certificateNotAfter":"15/02/2018"}}})",
         "the managed domain's properties.ldapsSettings.certificateNotAfter is no date and time: \"15/02/2018\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto domain = ParseManagedDomain(c.input);
        ASSERT_FALSE(domain.has_value());
        EXPECT_EQ(domain.error().Text(), c.wantError);
    }
}

TEST(FindManagedDomainId, TheOneIdOfRowOne) {
    ClassicDialect classic;
    const std::string id = testing::ManagedDomainResourceId;
    struct Case {
        std::string name;
        ProcessOutcome answer;
        std::string wantId;     // set: success
        std::string wantError;  // otherwise
    };
    const Case cases[] = {
        {"one id", Exited(0, id + "\n"), id, ""},
        {"one id among blank lines", Exited(0, "\n  " + id + " \r\n\n"), id, ""},
        {"no such domain", Exited(0, "\n"), "",
         "there is no managed domain aadds.example.org in resource group rg-aadds"},
        {"two of that name", Exited(0, "/subscriptions/a/x\n/subscriptions/b/x\n"), "",
         "2 managed domains are named aadds.example.org in resource group rg-aadds: /subscriptions/a/x, "
         "/subscriptions/b/x"},
        {"az fails", Exited(1, "", "ERROR: Resource group 'rg-aadds' could not be found.\n"), "",
         "cannot look up the managed domain aadds.example.org in resource group rg-aadds: ERROR: Resource group "
         "'rg-aadds' could not be found.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({c.answer});
        auto got = FindManagedDomainId("rg-aadds", "aadds.example.org");
        ASSERT_EQ(runner.Args(), (std::vector<testing::AzRow>{testing::DomainServicesIdLookupRow("rg-aadds", "aadds.example.org")}));
        if (c.wantError.empty()) {
            ASSERT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_EQ(*got, c.wantId);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().Text(), c.wantError);
        }
    }
}

TEST(ReadManagedDomain, ParsesWhatRowTwoPrints) {
    ClassicDialect classic;
    const std::string id = testing::ManagedDomainResourceId;
    ScriptedRunner runner({Exited(0, testing::ManagedDomainResourceJson())});
    auto domain = ReadManagedDomain(id);
    ASSERT_TRUE(domain.has_value()) << domain.error().Text();
    EXPECT_EQ(domain->secureLdap.certificateThumbprint, "9154A390F0C387D679E0DD040701745CDFED67F3");
    EXPECT_EQ(runner.Args(), (std::vector<testing::AzRow>{testing::ManagedDomainShowRow(id)}));

    struct Case {
        std::string name;
        ProcessOutcome answer;
        std::string wantError;
    };
    const Case failures[] = {
        {"az fails", Exited(3, "", "ERROR: (ResourceNotFound) The Resource was not found.\n"),
         "cannot read the managed domain " + id + ": ERROR: (ResourceNotFound) The Resource was not found.\n"},
        {"az prints what is no resource", Exited(0, "[]"),
         "cannot read the managed domain " + id + ": the managed domain's resource is a list, not an object"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        ScriptedRunner failing({c.answer});
        auto got = ReadManagedDomain(id);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(), c.wantError);
    }
}

TEST(UploadSecureLdapCertificate, SendsTheBodyOnStandardInputOnly) {
    ClassicDialect classic;
    const std::string id = testing::ManagedDomainResourceId;
    const std::string pfx = "MIIKUQIBAzCCChcGCSqGSIb3DQEHAaCCCggEggoEMIIKADCCBg8GCSqGSIb3DQEHBqCC";
    const std::string password = "Pfx-Pa55w0rd";
    ScriptedRunner runner({Exited(0)});

    auto uploaded = UploadSecureLdapCertificate(id, pfx, password);

    ASSERT_TRUE(uploaded.has_value()) << uploaded.error().Text();
    const auto calls = runner.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, testing::SecureLdapCertificateUploadRow(id));
    EXPECT_EQ(calls[0].input, testing::SecureLdapCertificateUploadBodyRow(pfx, password));
    for (const std::string& arg : calls[0].args) {
        EXPECT_THAT(arg, Not(HasSubstr(password)));
        EXPECT_THAT(arg, Not(HasSubstr(pfx)));
    }
    for (const std::string& variable : calls[0].environment) EXPECT_THAT(variable, Not(HasSubstr(password)));
}

TEST(UploadSecureLdapCertificate, AzsRefusalIsTheErrorWithoutTheBody) {
    ClassicDialect classic;
    const std::string id = testing::ManagedDomainResourceId;
    const std::string refusal =
        "ERROR: Bad Request({\"error\":{\"code\":\"InvalidLdapsCertificate\",\"message\":\"The certificate is "
        "invalid.\"}})\n";
    ScriptedRunner runner({Exited(1, "", refusal)});

    auto uploaded = UploadSecureLdapCertificate(id, "TUlJS1VR", "Pfx-Pa55w0rd");

    ASSERT_FALSE(uploaded.has_value());
    EXPECT_EQ(uploaded.error().Text(), "Azure did not take the new secure-LDAP certificate for " + id + ": " + refusal);
}

// What az prints for an upload Azure took, or refused as another change is under way.
TEST(UploadSecureLdapCertificate, ReadsTheAnswersProvisioningStateAndTellsAConflictApart) {
    ClassicDialect classic;
    const std::string id = testing::ManagedDomainResourceId;
    const std::string conflict =
        "ERROR: Conflict({\"error\":{\"code\":\"RequestConflict\",\"message\":\"Cannot modify resource with id '" + id +
        "' because the resource entity provisioning state is not terminal.\"}})\n";
    struct Case {
        const char* name;
        ProcessOutcome answer;
        bool fails;  // the error, not an answer
        SecureLdapUpload::Kind kind;
        std::string provisioningState;
    };
    const Case cases[] = {
        {"an update's answer", Exited(0, R"({"id":"x","properties":{"provisioningState":"Accepted"}})" "\n"), false,
         SecureLdapUpload::Kind::Accepted, "Accepted"},
        // The answer of an update done at once says so; the looks judge it as any other.
        {"done at once", Exited(0, R"({"properties":{"provisioningState":"Succeeded"}})"), false,
         SecureLdapUpload::Kind::Accepted, "Succeeded"},
        // Taken all the same: the looks that follow tell how the update goes.
        {"no answer", Exited(0, ""), false, SecureLdapUpload::Kind::Accepted, ""},
        {"an answer that is no domain", Exited(0, "[]"), false, SecureLdapUpload::Kind::Accepted, ""},
        {"a state of another type", Exited(0, R"({"properties":{"provisioningState":7}})"), false,
         SecureLdapUpload::Kind::Accepted, ""},
        {"a conflict", Exited(1, "", conflict), false, SecureLdapUpload::Kind::Busy, ""},
        {"a conflict after a warning", Exited(1, "", "WARNING: a deprecation\n" + conflict), false,
         SecureLdapUpload::Kind::Busy, ""},
        {"a conflict without az's prefix", Exited(1, "", conflict.substr(7)), false, SecureLdapUpload::Kind::Busy, ""},
        // The word elsewhere is no 409.
        {"a bad request that names a conflict",
         Exited(1, "", "ERROR: Bad Request({\"error\":{\"code\":\"Conflict(\"}})\n"), true,
         SecureLdapUpload::Kind::Accepted, ""},
        {"no answer at all", Exited(1, "", ""), true, SecureLdapUpload::Kind::Accepted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({c.answer});
        auto uploaded = UploadSecureLdapCertificate(id, "TUlJS1VR", "Pfx-Pa55w0rd");
        ASSERT_EQ(uploaded.has_value(), !c.fails) << (uploaded ? "" : uploaded.error().Text());
        if (c.fails) continue;
        EXPECT_EQ(uploaded->kind, c.kind);
        EXPECT_EQ(uploaded->provisioningState, c.provisioningState);
        EXPECT_EQ(uploaded->refusal, c.kind == SecureLdapUpload::Kind::Busy ? c.answer.err : "");
    }
}

}  // namespace
}  // namespace quenda
