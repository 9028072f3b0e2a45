#include "azure/domain_readiness.hpp"

#include "http/exchange_failure.hpp"
#include "support/fixtures/azure/managed_domain.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quenda {
namespace {

using nlohmann::json;

[[nodiscard]] ManagedDomain parsed(const json& resource) {
    auto domain = ParseManagedDomain(resource.dump());
    if (!domain) throw std::runtime_error(domain.error().Text());
    return *domain;
}

// The phases a new domain goes through, in the order --wait meets them, each with how long
// Microsoft says it takes: the domain up to an hour, secure LDAP a few minutes.
TEST(StatusReadiness, WhatADomainStillLacks) {
    struct Case {
        std::string name;
        std::function<void(json&)> change;
        std::string wantPhase;  // empty: nothing lacking
        std::string wantEstimate;
        std::string wantAwaited;
    };
    const std::string hour = "up to an hour";
    const std::string minutes = "a few minutes";
    const Case cases[] = {
        {"creating", [](json& r) { r["properties"]["provisioningState"] = "Creating"; }, "Deploying", hour,
         "the provisioning state \"Succeeded\" (Azure reports \"Creating\")"},
        {"no replica set", [](json& r) { r["properties"]["replicaSets"] = json::array(); }, "Deploying", hour,
         "a replica set"},
        {"a replica set still deploying", [](json& r) { testing::FirstReplicaSet(r)["serviceStatus"] = "Deploying"; },
         "Deploying", hour, "the replica set in westeurope running (Azure reports \"Deploying\")"},
        {"running, secure LDAP off", [](json& r) { testing::SecureLdapSettings(r)["ldaps"] = "Disabled"; },
         "Running; waiting for secure LDAP", minutes, "secure LDAP enabled"},
        {"no external access", [](json& r) { testing::SecureLdapSettings(r)["externalAccess"] = "Disabled"; },
         "Running; waiting for secure LDAP", minutes, "external access"},
        {"no address", [](json& r) { testing::FirstReplicaSet(r).erase("externalAccessIpAddress"); },
         "Running; waiting for secure LDAP", minutes, "a public secure-LDAP address"},
        {"no certificate", [](json& r) { testing::SecureLdapSettings(r)["certificateThumbprint"] = ""; },
         "waiting for the certificate", minutes, "a secure-LDAP certificate"},
        {"ready for a handshake", [](json&) {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json resource = testing::HealthyDomainResource();
        c.change(resource);
        const auto step = WhatDomainAwaits(parsed(resource));
        if (c.wantPhase.empty()) {
            EXPECT_FALSE(step.has_value()) << step->awaited;
            continue;
        }
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(step->phase.what, c.wantPhase);
        EXPECT_EQ(step->phase.estimate, c.wantEstimate);
        EXPECT_NE(step->awaited.find(c.wantAwaited), std::string::npos) << step->awaited;
    }
}

TEST(StatusReadiness, TheHandshakeDecidesTheLastStep) {
    const ManagedDomain domain = parsed(testing::HealthyDomainResource());
    auto served = [](std::string thumbprint) -> Result<http::ServedCertificate> {
        return http::ServedCertificate{std::move(thumbprint), "", {}, {}};
    };
    EXPECT_FALSE(WhatEndpointAwaits(domain, served("9154a390f0c387d679e0dd040701745cdfed67f3")).has_value());
    // From here only the management server may reach it: nothing more can be learnt by waiting.
    EXPECT_FALSE(WhatEndpointAwaits(domain, std::unexpected(Error::Plain("t", http::ExchangeFailure::ConnectTimeout)))
                     .has_value());
    // Something that takes the connection and says nothing is no dropped packet.
    const auto silent = WhatEndpointAwaits(
        domain, std::unexpected(Error::Plain("accepted the connection but gave no TLS answer within 10 s",
                                             http::ExchangeFailure::ServerSilent)));
    ASSERT_TRUE(silent.has_value());
    EXPECT_NE(silent->awaited.find("no TLS answer within 10 s"), std::string::npos) << silent->awaited;
    const auto old = WhatEndpointAwaits(domain, served("00112233445566778899AABBCCDDEEFF00112233"));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->phase.what, "waiting for the certificate");
    EXPECT_NE(old->awaited.find("it serves 00112233445566778899AABBCCDDEEFF00112233"), std::string::npos);
    const auto noTls =
        WhatEndpointAwaits(domain, std::unexpected(Error::Plain("no TLS", http::ExchangeFailure::TlsHandshakeFailed)));
    ASSERT_TRUE(noTls.has_value());
    EXPECT_NE(noTls->awaited.find("no TLS"), std::string::npos);
}

TEST(StatusReadiness, FailedDomains) {
    json resource = testing::HealthyDomainResource();
    EXPECT_FALSE(ProvisioningFailed(parsed(resource)));
    EXPECT_FALSE(HasCriticalAlert(parsed(resource)));
    for (const char* state : {"Failed", "Canceled"}) {
        resource["properties"]["provisioningState"] = state;
        EXPECT_TRUE(ProvisioningFailed(parsed(resource))) << state;
    }
    testing::FirstReplicaSet(resource)["healthAlerts"] = {{{"name", "a"}, {"severity", "Warning"}}};
    EXPECT_FALSE(HasCriticalAlert(parsed(resource)));
    testing::FirstReplicaSet(resource)["healthAlerts"].push_back({{"name", "b"}, {"severity", "critical"}});
    EXPECT_TRUE(HasCriticalAlert(parsed(resource)));
}

// Only the portal's word for information is informational; the one number Microsoft's example
// shows, on an alert its documentation calls critical, is critical; everything else warns.
TEST(StatusReadiness, AlertLevelsAsAzureWritesThem) {
    struct Case {
        std::string name;
        json severity;
        AlertLevel want;
    };
    const Case cases[] = {
        {"the portal's words", "Informational", AlertLevel::Informational},
        {"", "Warning", AlertLevel::Warning},
        {"", "Critical", AlertLevel::Critical},
        {"in another case, with blanks", " CRITICAL ", AlertLevel::Critical},
        {"", "informational", AlertLevel::Informational},
        {"Microsoft's example: a number in text", "2", AlertLevel::Critical},
        {"the same as a JSON number", 2, AlertLevel::Critical},
        {"other numbers are not documented", "1", AlertLevel::Warning},
        {"", 0, AlertLevel::Warning},
        {"", "3", AlertLevel::Warning},
        {"", 2.5, AlertLevel::Warning},
        {"other words", "Error", AlertLevel::Warning},
        {"", "Info", AlertLevel::Warning},
        {"empty", "", AlertLevel::Warning},
        {"none at all", nullptr, AlertLevel::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.severity.dump());
        json resource = testing::HealthyDomainResource();
        testing::FirstReplicaSet(resource)["healthAlerts"] = {{{"id", "AADDS104"}, {"severity", c.severity}}};
        const ManagedDomain domain = parsed(resource);
        EXPECT_EQ(AlertLevelOf(domain.replicaSets[0].healthAlerts[0]), c.want);
        EXPECT_EQ(DomainFailed(domain), c.want == AlertLevel::Critical);
    }
}

// Failed and TearingDown end the wait; the other statuses are waited through.
TEST(StatusReadiness, ReplicaSetsThatWillNotComeBack) {
    struct Case {
        std::string status;
        bool wantFailed;
    };
    const Case cases[] = {
        {"Failed", true},   {"TearingDown", true}, {"tearingdown", true}, {"FAILED", true},
        {"Running", false}, {"Deploying", false},  {"Needs attention (critical)", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        json resource = testing::HealthyDomainResource();
        resource["properties"]["replicaSets"].push_back(testing::FirstReplicaSet(resource));
        resource["properties"]["replicaSets"][1]["location"] = "northeurope";
        resource["properties"]["replicaSets"][1]["serviceStatus"] = c.status;
        const ManagedDomain domain = parsed(resource);
        EXPECT_EQ(ReplicaSetFailed(domain.replicaSets[1]), c.wantFailed);
        EXPECT_EQ(HasFailedReplicaSet(domain), c.wantFailed);
        EXPECT_EQ(DomainFailed(domain), c.wantFailed);
        EXPECT_FALSE(ProvisioningFailed(domain));
    }
}

}  // namespace
}  // namespace quenda
