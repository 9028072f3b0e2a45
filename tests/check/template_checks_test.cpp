#include "check/template_checks.hpp"

#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using testing::TempDir;

// The nine parameters the parameters file passes, declared as a template declares them.
const std::string NineParameters =
    R"("domainName": {"type": "string"}, "location": {"type": "string"},
       "domainServicesVnetName": {"type": "string"}, "domainServicesVnetAddressPrefix": {"type": "string"},
       "domainServicesSubnetName": {"type": "string"}, "domainServicesSubnetAddressPrefix": {"type": "string"},
       "vrxIpAddress": {"type": "string"}, "pfxBase64": {"type": "securestring"},
       "pfxPassword": {"type": "securestring"})";

std::string templateWith(const std::string& parameters) {
    return R"({"$schema": "x", "parameters": {)" + parameters + R"(}, "resources": []})";
}

TEST(CheckDeploymentTemplate, TheNineParametersAndNoOtherRequiredOne) {
    struct Case {
        const char* name;
        std::string text;
        Status want;
        const char* detailHas;
    };
    const Case cases[] = {
        {"exactly the nine", templateWith(NineParameters), Status::Ok, "declares the 9 parameters"},
        {"an extra one with a default", templateWith(NineParameters + R"(, "sku": {"defaultValue": "Standard"})"),
         Status::Ok, "declares the 9"},
        {"an extra required one", templateWith(NineParameters + R"(, "sku": {"type": "string"})"), Status::Fail,
         "requires sku"},
        {"one missing",
         templateWith(R"("domainName": {}, "location": {}, "domainServicesVnetName": {},
                         "domainServicesVnetAddressPrefix": {}, "domainServicesSubnetName": {},
                         "domainServicesSubnetAddressPrefix": {}, "pfxBase64": {}, "pfxPassword": {})"),
         Status::Fail, "does not declare vrxIpAddress"},
        {"no parameters at all", R"({"resources": []})", Status::Fail, "declares no parameters"},
        {"not JSON", "{\"parameters\": {", Status::Fail, "is not JSON"},
        {"JSON but a list", "[1, 2]", Status::Fail, "declares no parameters"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult result = CheckDeploymentTemplate(dir.Write("template.json", c.text).string());
        EXPECT_EQ(result.status, c.want);
        EXPECT_EQ(result.label, "DEPLOYMENT_TEMPLATE");
        EXPECT_NE(result.detail.find(c.detailHas), std::string::npos) << result.detail;
    }
    const CheckResult missing = CheckDeploymentTemplate((dir.Path() / "absent.json").string());
    EXPECT_EQ(missing.status, Status::Fail);
    EXPECT_NE(missing.detail.find("cannot be read"), std::string::npos) << missing.detail;
}

TEST(CheckDeploymentTemplate, TheShippedTemplatePasses) {
    const char* source = std::getenv("QUENDA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const CheckResult result =
        CheckDeploymentTemplate(std::string(source) + "/share/quenda/templates/aadds-ldaps.json");
    EXPECT_EQ(result.status, Status::Ok) << result.detail;
}

TEST(CheckScimTemplate, JsonOnceItsPlaceholdersAreFilled) {
    struct Case {
        const char* name;
        std::string text;
        Status want;
    };
    const Case cases[] = {
        {"placeholders inside strings", R"({"id": "APP_SP_ID", "uri": "urn:APP_SP_SCIM_IP"})", Status::Ok},
        // A placeholder outside quotes is filled with an id that is no JSON value.
        {"a placeholder outside quotes", R"({"id": APP_SP_ID})", Status::Fail},
        {"not JSON", R"({"id": )", Status::Fail},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckScimTemplate(dir.Write("scim.json", c.text).string()).status, c.want);
    }
    EXPECT_EQ(CheckScimTemplate((dir.Path() / "absent.json").string()).status, Status::Fail);
    const char* source = std::getenv("QUENDA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(CheckScimTemplate(std::string(source) + "/share/quenda/templates/scim-schema.json").status, Status::Ok);
}

// A template is read only up to its limit: one that never ends, or one Azure would refuse for
// its size, fails with the limit and where it comes from instead of being read whole.
TEST(TemplateChecks, AFileBeyondItsLimitFailsWithTheLimit) {
    TempDir dir;
    // Valid JSON with the nine parameters, padded past 4 MiB: only its size is wrong.
    const std::string padded =
        R"({"$schema": "x", "parameters": {)" + NineParameters + R"(}, "resources": [], "pad": ")" +
        std::string(5u << 20, 'x') + R"("})";
    const std::string big = dir.Write("big.json", padded).string();
    struct Case {
        const char* name;
        CheckResult (*check)(const std::string&);
        std::string path;
        std::string wantDetail;
        const char* adviceHas;
    };
    const Case cases[] = {
        {"an ARM template of 5 MiB", CheckDeploymentTemplate, big,
         "\"" + big +
             "\" is larger than 4 MiB: Azure Resource Manager takes templates of at most 4 MB (its template limits)",
         "shrink the template"},
        {"an ARM template that never ends", CheckDeploymentTemplate, "/dev/zero",
         "\"/dev/zero\" is larger than 4 MiB: Azure Resource Manager takes templates of at most 4 MB (its template "
         "limits)",
         "DEPLOYMENT_TEMPLATE"},
        {"a SCIM template that never ends", CheckScimTemplate, "/dev/zero",
         "\"/dev/zero\" is larger than 4 MiB: a SCIM schema template is a few kilobytes", "SCIM_TEMPLATE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult result = c.check(c.path);
        EXPECT_EQ(result.status, Status::Fail);
        EXPECT_EQ(result.detail, c.wantDetail);
        EXPECT_NE(result.advice.find(c.adviceHas), std::string::npos) << result.advice;
    }
}

}  // namespace
}  // namespace quenda
