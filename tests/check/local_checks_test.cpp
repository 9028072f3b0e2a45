#include "check/local_checks.hpp"

#include "checklist/check_report.hpp"
#include "config/config_store.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

using testing::MakeTestPfx;
using testing::TempDir;

// Checks reporting on them in every way they can fail or pass never print the secrets.
TEST(RunLocalChecks, NoLineHoldsTheCertificateOrItsPassword) {
    TempDir dir;
    const std::string pfx = MakeTestPfx(dir.Path());
    struct Case {
        const char* name;
        std::string base64, password;
    };
    const Case cases[] = {
        {"all well", pfx, "pfx-pass"},
        {"the wrong password", pfx, "wrong-pass-7f3a"},
        {"not base64", "not*base64*secret-value", "pfx-pass"},
        {"base64 of no bundle", "c2VjcmV0LWJ1bmRsZS10ZXh0", "pfx-pass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStore config;
        config.Set("DOMAIN_NAME", std::string("aadds.example.com"));
        config.Set("PFX_CERTIFICATE_BASE64", c.base64);
        config.Set("PFX_CERTIFICATE_PASSWORD", c.password);
        const auto results = RunLocalChecks(config, std::chrono::system_clock::now(), ChildDeadline());
        for (const std::string& report : {CheckReportText(results), CheckReportJson(results)}) {
            EXPECT_EQ(report.find(c.password), std::string::npos) << report;
            // Any long stretch of the base64 text would be a leak, not only the whole of it.
            EXPECT_EQ(report.find(c.base64.substr(0, 16)), std::string::npos) << report;
        }
    }
}

TEST(RunLocalChecks, ReadsTheKeysTrimmedAndInTheChecklistsOrder) {
    ConfigStore config;
    config.Set("DOMAIN_NAME", std::string(" aadds.example.com\n"));
    config.Set("NGINX_PUBLIC_IP_ADDRESS", std::string("203.0.113.7"));
    config.Set("DOMAIN_SERVICES_VNET_ADDRESS_PREFIX", std::string("10.0.0.0/16"));
    config.Set("DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX", std::string("10.0.1.0/24"));
    const auto results = RunLocalChecks(config, std::chrono::system_clock::now(), ChildDeadline());
    std::vector<std::string> checks;
    for (const CheckResult& result : results) checks.push_back(result.label);
    EXPECT_EQ(checks, (std::vector<std::string>{"configuration file", "DOMAIN_NAME", "domain prefix",
                                                "NGINX_PUBLIC_IP_ADDRESS", "DOMAIN_SERVICES_VNET_ADDRESS_PREFIX",
                                                "DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX",
                                                "subnet inside the virtual network", "DEPLOYMENT_TEMPLATE",
                                                "SCIM_TEMPLATE", "PFX_CERTIFICATE_BASE64", "PFX_CERTIFICATE_PASSWORD",
                                                "PFX_CERTIFICATE_EXPIRY_DAYS"}));
    for (std::size_t i = 1; i < 7; ++i) EXPECT_EQ(results[i].status, CheckResult::Status::Ok) << results[i].detail;
}

}  // namespace
}  // namespace quenda
