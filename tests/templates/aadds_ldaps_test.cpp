// The shipped ARM template for the managed domain: against the parameters file that
// deploy-azure writes, the API versions it was written for, the network rules the managed
// domain needs, and the sandbox's az, which checks a deployment's parameters as ARM does.

#include "base/file_text.hpp"
#include "config/config_keys.hpp"
#include "config/config_store.hpp"
#include "azure/deployment_parameters.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/checks/json_strings.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace aadds_ldaps_test {
namespace {

using json = nlohmann::json;

[[nodiscard]] std::string templatePath() { return testing::SourceDir() + "/share/quenda/templates/aadds-ldaps.json"; }

[[nodiscard]] json readJson(const std::string& path) {
    auto text = ReadFileText(path);
    if (!text) {
        ADD_FAILURE() << text.error().Text();
        return json();
    }
    json document = json::parse(*text, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << path << " is not JSON";
    return document;
}

[[nodiscard]] std::vector<json> resourcesOfType(const json& document, const std::string& type) {
    std::vector<json> found;
    for (const auto& resource : document["resources"]) {
        if (resource.value("type", "") == type) found.push_back(resource);
    }
    return found;
}

// "[variables('x')]" gives "variables('x')": the expression, to be used inside another one.
[[nodiscard]] std::string expressionBody(const json& value) {
    const std::string text = value.get<std::string>();
    EXPECT_TRUE(text.size() > 2 && text.front() == '[' && text.back() == ']') << text;
    return text.size() > 2 ? text.substr(1, text.size() - 2) : text;
}

// The configuration store holds the keys' defaults and the sample configuration over them;
// PARAMETERS_PATH is this test's folder.
class DeploymentTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        InstallKeyDefaults(ConfigStoreInstance());
        testing::SetConfigValues(ConfigStoreInstance(), testing::SampleConfig());
        ConfigStoreInstance().Set("PARAMETERS_PATH", dir.Path().string());
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }

    // The parameters file as deploy-azure writes it, at a path of its own.
    [[nodiscard]] std::string writeParametersFile() {
        auto path = GenerateParameters();
        EXPECT_TRUE(path) << path.error().Text();
        return path ? *path : std::string();
    }

    testing::TempDir dir;
    json armTemplate = readJson(templatePath());
};

TEST_F(DeploymentTemplate, DeclaresExactlyTheParametersQuendaWritesAndNeedsNoOther) {
    const std::string path = writeParametersFile();
    const json written = readJson(path)["parameters"];
    std::set<std::string> writtenNames;
    for (const auto& [name, entry] : written.items()) writtenNames.insert(name);

    std::set<std::string> declaredNames;
    for (const auto& [name, entry] : armTemplate["parameters"].items()) {
        SCOPED_TRACE(name);
        declaredNames.insert(name);
        // The file passes every parameter, so none needs a default: one would only hide a
        // parameter that the file stopped passing.
        EXPECT_FALSE(entry.contains("defaultValue"));
        // The two secrets must never show in the deployment's history or its logs.
        const bool secret = name == "pfxBase64" || name == "pfxPassword";
        EXPECT_EQ(entry.value("type", ""), secret ? "securestring" : "string");
        // A value shorter than the template allows fails ARM's validation: the defaults and a
        // usual configuration must pass it.
        ASSERT_TRUE(written.contains(name));
        EXPECT_GE(written[name]["value"].get<std::string>().size(), entry.value("minLength", 0u));
    }
    EXPECT_EQ(declaredNames, writtenNames);
}

TEST_F(DeploymentTemplate, UsesEveryParameterAndVariableItDeclaresAndNoOther) {
    // ARM refuses a template whose expressions name an undeclared parameter or variable; one
    // that declares a parameter and never uses it deploys something other than what was asked.
    std::set<std::string> usedParameters, usedVariables;
    const std::regex reference(R"((parameters|variables)\('([^']*)'\))");
    testing::ForEachJsonString(armTemplate, [&](const std::string& text) {
        for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
            ((*it)[1] == "parameters" ? usedParameters : usedVariables).insert((*it)[2]);
        }
    });
    std::set<std::string> declaredParameters, declaredVariables;
    for (const auto& [name, entry] : armTemplate["parameters"].items()) declaredParameters.insert(name);
    const json variables = armTemplate.value("variables", json::object());
    for (const auto& [name, entry] : variables.items()) declaredVariables.insert(name);
    EXPECT_EQ(usedParameters, declaredParameters);
    EXPECT_EQ(usedVariables, declaredVariables);
}

TEST_F(DeploymentTemplate, IsAnArmTemplateOfDocumentedResourceTypesAndApiVersions) {
    EXPECT_EQ(armTemplate.value("$schema", ""),
              "https://schema.management.azure.com/schemas/2019-04-01/deploymentTemplate.json#");
    EXPECT_EQ(armTemplate.value("contentVersion", ""), "1.0.0.0");
    struct Row {
        const char* type;
        const char* apiVersion;
        const char* source;  // where the version is documented, in Azure/azure-rest-api-specs
    };
    // The domain's row: the newest stable version, and the first with replicaSets, sku and
    // ldapsSettings together is 2020-01-01; 2025-05-01 and 2025-06-01 are under preview/.
    const Row rows[] = {
        {"Microsoft.AAD/domainServices", "2022-12-01",
         "specification/domainservices/resource-manager/Microsoft.AAD/DomainServices/stable/2022-12-01/"
         "domainservices.json"},
        {"Microsoft.Network/virtualNetworks", "2024-05-01",
         "specification/network/resource-manager/Microsoft.Network/stable/2024-05-01/virtualNetwork.json"},
        {"Microsoft.Network/networkSecurityGroups", "2024-05-01",
         "specification/network/resource-manager/Microsoft.Network/stable/2024-05-01/networkSecurityGroup.json"},
    };
    std::set<std::string> typesSeen;
    for (const auto& resource : armTemplate["resources"]) {
        const std::string type = resource.value("type", "");
        SCOPED_TRACE(type);
        typesSeen.insert(type);
        const Row* row = nullptr;
        for (const Row& candidate : rows) {
            if (type == candidate.type) row = &candidate;
        }
        ASSERT_NE(row, nullptr) << "a resource type without a documented API version in the table";
        EXPECT_EQ(resource.value("apiVersion", ""), row->apiVersion) << "see " << row->source;
    }
    EXPECT_EQ(typesSeen.size(), std::size(rows));
}

TEST_F(DeploymentTemplate, OpensSecureLdapToTheManagementServerAloneAndLetsAzureManageTheDomain) {
    const auto groups = resourcesOfType(armTemplate, "Microsoft.Network/networkSecurityGroups");
    ASSERT_EQ(groups.size(), 1u);
    // Inbound rules that allow traffic: destination port -> sources.
    std::map<std::string, std::set<std::string>> allowedFrom;
    for (const auto& rule : groups[0]["properties"]["securityRules"]) {
        const json& p = rule["properties"];
        if (p.value("direction", "") != "Inbound" || p.value("access", "") != "Allow") continue;
        EXPECT_EQ(p.value("protocol", ""), "Tcp") << rule.dump();
        EXPECT_TRUE(p.contains("sourceAddressPrefix") && !p.contains("sourceAddressPrefixes")) << rule.dump();
        allowedFrom[p.value("destinationPortRange", "?")].insert(p.value("sourceAddressPrefix", "?"));
    }
    const std::map<std::string, std::set<std::string>> want = {
        {"636", {"[parameters('vrxIpAddress')]"}},
        {"5986", {"AzureActiveDirectoryDomainServices"}},
    };
    EXPECT_EQ(allowedFrom, want);

    // The group guards the domain's subnet, and the domain's one replica set is in that subnet.
    const auto networks = resourcesOfType(armTemplate, "Microsoft.Network/virtualNetworks");
    ASSERT_EQ(networks.size(), 1u);
    const json& subnets = networks[0]["properties"]["subnets"];
    ASSERT_EQ(subnets.size(), 1u);
    EXPECT_EQ(subnets[0]["properties"]["networkSecurityGroup"]["id"],
              "[resourceId('Microsoft.Network/networkSecurityGroups', " + expressionBody(groups[0]["name"]) + ")]");
    const auto domains = resourcesOfType(armTemplate, "Microsoft.AAD/domainServices");
    ASSERT_EQ(domains.size(), 1u);
    const json& properties = domains[0]["properties"];
    ASSERT_EQ(properties["replicaSets"].size(), 1u);
    EXPECT_EQ(properties["replicaSets"][0]["subnetId"],
              "[resourceId('Microsoft.Network/virtualNetworks/subnets', parameters('domainServicesVnetName'), "
              "parameters('domainServicesSubnetName'))]");
    EXPECT_EQ(properties["ldapsSettings"],
              json({{"ldaps", "Enabled"},
                    {"externalAccess", "Enabled"},
                    {"pfxCertificate", "[parameters('pfxBase64')]"},
                    {"pfxCertificatePassword", "[parameters('pfxPassword')]"}}));
    // deploy-vrx looks the managed domain up by DOMAIN_NAME.
    EXPECT_EQ(domains[0]["name"], "[parameters('domainName')]");
}

TEST_F(DeploymentTemplate, SandboxAzDeploysItFromTheParametersFileInBothDialects) {
    const std::string parameters = writeParametersFile();
    struct Case {
        const char* name;
        std::vector<std::string> row;
    };
    const Case cases[] = {
        {"classic", testing::ClassicDeploymentCreateRow("rg", templatePath(), parameters)},
        {"graph", testing::GraphDeploymentCreateRow("rg", templatePath(), parameters, "aadds-ldaps")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir tenant;
        auto az = [&](const std::vector<std::string>& args) {
            testing::RunRequest request;
            request.program = testing::FakeToolsDir() + "/az";
            request.args = args;
            request.clearEnvironment = true;
            request.env["QUENDA_SANDBOX_DIR"] = tenant.Path().string();
            auto result = testing::RunBinary(request);
            EXPECT_EQ(result.exitCode, 0) << "az " << args[0] << " " << args[1] << ": " << result.err;
            return result;
        };
        az({"login", "-u", "admin@example.org", "-p", "pw"});
        az(testing::ResourceGroupCreateRow("westeurope", "rg"));
        az(c.row);
        // az names the deployment after the template file.
        auto shown = az(testing::GraphDeploymentShowRow("rg", "aadds-ldaps"));
        EXPECT_THAT(shown.out, ::testing::HasSubstr("\"name\": \"aadds-ldaps\"")) << shown.out;
    }
}

}  // namespace
}  // namespace aadds_ldaps_test
}  // namespace quenda
