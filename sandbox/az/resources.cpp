#include "az/resources.hpp"

#include "az/domain_certificate.hpp"
#include "az/managed_domain.hpp"
#include "az/regions.hpp"
#include "az/resource_providers.hpp"
#include "az/utc_times.hpp"
#include "base/ascii_case.hpp"
#include "base/file_text.hpp"
#include "state_files.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <ctime>
#include <optional>
#include <string>
#include <variant>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

constexpr const char* DcAdminsGroup = "AAD DC Administrators";
constexpr const char* DomainServicesType = "Microsoft.AAD/domainServices";


std::string resourceGroupId(const std::string& name) {
    return fmt::format("/subscriptions/{}/resourceGroups/{}", SandboxSubscriptionId, name);
}

// The deployment name az gives a template file: its base name without the last extension
// (azure-cli 2.45 command_modules/resource/_validators.py _validate_deployment_name,
// os.path.splitext).
std::string deploymentNameOf(const std::string& templatePath) {
    std::string base = templatePath.substr(templatePath.rfind('/') == std::string::npos ? 0 : templatePath.rfind('/') + 1);
    const auto dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

Result<json> readJsonFile(const std::string& path) {
    std::string text = TRY(ReadFileText(path));
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return quenda::Fail(fmt::format("Failed to parse JSON file {}", path));
    return doc;
}

int failNoSuchDeployment(const Call& call) {
    return Call::Fail(fmt::format("(DeploymentNotFound) Deployment '{}' could not be found.", call.Get("--name")),
                      ResourceErrorExit);
}

// The deployment that --resource-group and --name name, or null.
json* deploymentOf(Call& call) {
    for (auto& deployment : call.Doc()["deployments"]) {
        if (deployment["name"] == call.Get("--name") && deployment["resourceGroup"] == call.Get("--resource-group")) {
            return &deployment;
        }
    }
    return nullptr;
}

std::string domainServicesId(const std::string& group, const std::string& name) {
    return fmt::format("{}/providers/{}/{}", resourceGroupId(group), DomainServicesType, name);
}

// The managed domain as the classic releases' API version showed it: the secure-LDAP address
// under ldapsSettings (azure-rest-api-specs: Microsoft.AAD stable/2017-06-01 domainservices.json).
json classicDomainProperties(const std::string& domain) {
    return {{"domainName", domain},
            {"provisioningState", "Succeeded"},
            {"ldapsSettings",
             {{"ldaps", "Enabled"}, {"externalAccess", "Enabled"}, {"externalAccessIpAddress", SecureLdapAddress()}}}};
}

// What a managed domain misses when it is deployed in a tenant that lacks the service principal
// of Domain Controller Services or the "AAD DC Administrators" group, both of which an
// administrator makes beforehand (entra-docs: docs/identity/domain-services/template-create-instance.md):
// the health alerts the domain will report.
json missingPrerequisites(Call& call) {
    json alerts = json::array();
    const std::string now = AzTimestampNow();
    if (FindBy(call.Doc()["servicePrincipals"], "appId", DomainControllerServicesAppId) == nullptr) {
        // The alert's text: MicrosoftDocs/azure-docs articles/active-directory-domain-services/troubleshoot-alerts.md.
        alerts.push_back({{"id", "AADDS102"},
                          {"name", "Service principal not found"},
                          {"issue", "A Service Principal required for Microsoft Entra Domain Services to function properly "
                                    "has been deleted from your Microsoft Entra directory. This configuration impacts "
                                    "Microsoft's ability to monitor, manage, patch, and synchronize your managed domain."},
                          {"severity", "Critical"},  // the sandbox's choice: nobody can manage the domain
                          {"raised", now},
                          {"lastDetected", now},
                          {"resolutionUri",
                           "https://learn.microsoft.com/entra/identity/domain-services/alert-service-principal"}});
    }
    if (FindBy(call.Doc()["groups"], "displayName", DcAdminsGroup) == nullptr) {
        // Azure documents no alert of its own for this: the sandbox names its stand-in as such.
        alerts.push_back({{"id", "SANDBOX-DC-ADMINS"},
                          {"name", "Administrators' group not found"},
                          {"issue", fmt::format("The group '{}' did not exist when the managed domain was deployed "
                                                "(the sandbox's stand-in for a domain nobody can administer).",
                                                DcAdminsGroup)},
                          {"severity", "Critical"},
                          {"raised", now},
                          {"lastDetected", now}});
    }
    return alerts;
}

// What a succeeded deployment leaves in the tenant: the managed domain, new or redeployed, and in
// the classic dialects its administrators' group, which today's Azure leaves to the administrator.
void completeDeployment(Call& call, json& deployment) {
    const std::string group = deployment["resourceGroup"];
    const std::string domain = deployment["domainName"];
    const std::string id = domainServicesId(group, domain);
    const bool current = call.Mode() == Dialect::Graph;
    json resource = {{"properties", classicDomainProperties(domain)}};
    if (current) {
        std::optional<CertificateFacts> certificate;
        if (const json facts = deployment.value("certificate", json()); facts.is_object()) {
            certificate = CertificateFacts{facts["thumbprint"], facts["notAfter"], facts["publicCertificate"]};
        }
        resource = NewManagedDomain(call, deployment, certificate);
    }
    resource.update({{"id", id},
                     {"name", domain},
                     {"type", DomainServicesType},
                     {"resourceGroup", group},
                     {"location", deployment["location"]}});
    // A template deployment creates the resource, or brings an existing one to what it says.
    if (json* existing = FindBy(call.Doc()["resources"], "id", id)) {
        *existing = std::move(resource);
    } else {
        call.Doc()["resources"].push_back(std::move(resource));
    }
    if (!current && FindBy(call.Doc()["groups"], "displayName", DcAdminsGroup) == nullptr) {
        call.Doc()["groups"].push_back({{"id", call.State().NewId()},
                                        {"displayName", DcAdminsGroup},
                                        {"mailNickname", "AADDCAdministrators"},
                                        {"members", json::array()}});
    }
}

// The namespace of a resource the template deploys that the subscription must register first,
// or empty. A template's resources are a list, or an object by symbolic name.
std::string unregisteredNamespace(json& doc, const json& templateDoc) {
    const json resources = templateDoc.value("resources", json::array());
    for (const auto& [name, resource] : resources.items()) {
        const std::string type = resource.is_object() ? resource.value("type", std::string()) : std::string();
        const std::string providerNamespace = type.substr(0, type.find('/'));
        if (!providerNamespace.empty() && NeedsRegistration(doc, providerNamespace)) return providerNamespace;
    }
    return {};
}

// The template's managed domain, or null when it deploys none.
const json* domainServicesOf(const json& templateDoc) {
    static const json none = json::array();
    for (const auto& [name, resource] : (templateDoc.contains("resources") ? templateDoc["resources"] : none).items()) {
        const std::string type = resource.is_object() ? resource.value("type", std::string()) : std::string();
        if (AsciiLower(type) == "microsoft.aad/domainservices") {
            return &resource;
        }
    }
    return nullptr;
}

// The steered managed domain elsewhere in the tenant, in its second subscription; null when none.
json otherTenantDomain() {
    const std::string name = OtherTenantDomain();
    if (name.empty()) return nullptr;
    return {{"id", fmt::format("/subscriptions/{}/resourceGroups/aadds-rg/providers/{}/{}", SandboxSecondSubscriptionId,
                               DomainServicesType, name)},
            {"name", name},
            {"type", DomainServicesType},
            {"resourceGroup", "aadds-rg"},
            {"location", "westeurope"}};
}

json operationsOf(const json& deployment) {
    const std::string state = deployment["provisioningState"];
    const std::string group = deployment["resourceGroup"];
    const std::string domain = deployment["domainName"];
    auto operation = [&](const std::string& n, const std::string& type, const std::string& name, const std::string& s) {
        return json{{"id", fmt::format("{}/providers/Microsoft.Resources/deployments/{}/operations/{}",
                                       resourceGroupId(group), deployment["name"].get<std::string>(), n)},
                    {"operationId", n},
                    {"properties",
                     {{"provisioningOperation", "Create"},
                      {"provisioningState", s},
                      {"statusCode", s == "Running" ? "Accepted" : s == "Failed" ? "Conflict" : "OK"},
                      {"targetResource",
                       {{"id", fmt::format("{}/providers/{}/{}", resourceGroupId(group), type, name)},
                        {"resourceName", name},
                        {"resourceType", type}}},
                      {"timestamp", deployment["timestamp"]}}},
                    {"resourceGroup", group}};
    };
    return json::array({operation("1", "Microsoft.Network/virtualNetworks", "domain-services-vnet", "Succeeded"),
                        operation("2", DomainServicesType, domain, state)});
}

}  // namespace

// ---- resource groups ----

int ResourceGroupList(Call& call) {
    json out = json::array();
    for (const auto& group : call.Doc()["resourceGroups"]) out.push_back(group);
    return call.Emit(out);
}

int ResourceGroupCreate(Call& call) {
    const std::string name = call.Get("--name");
    json group = {{"id", resourceGroupId(name)},
                  {"location", call.Get("--location")},
                  {"managedBy", nullptr},
                  {"name", name},
                  {"properties", {{"provisioningState", "Succeeded"}}},
                  {"tags", nullptr},
                  {"type", "Microsoft.Resources/resourceGroups"}};
    if (json* existing = FindBy(call.Doc()["resourceGroups"], "name", name)) {
        return call.Emit(*existing);  // creating an existing group answers it unchanged
    }
    call.Doc()["resourceGroups"].push_back(group);
    return call.Emit(group);
}

// ---- deployments ----

int DeploymentCreate(Call& call) {
    const std::string group = call.Get("--resource-group");
    if (FindBy(call.Doc()["resourceGroups"], "name", group) == nullptr) {
        return Call::Fail(fmt::format("(ResourceGroupNotFound) Resource group '{}' could not be found.", group),
                          ResourceErrorExit);
    }
    const std::string templatePath = call.Get("--template-file");
    auto templateDoc = readJsonFile(templatePath);
    if (!templateDoc) return Call::Fail(templateDoc.error().Text());
    json given = json::object();
    for (const std::string& value : call.GetAll("--parameters")) {
        const std::string path = value.starts_with("@") ? value.substr(1) : value;
        // A word is a file (with or without "@"), else a name=value pair, as az reads it.
        if (!value.starts_with("@") && ::access(path.c_str(), F_OK) != 0 && value.find('=') != std::string::npos) {
            given[value.substr(0, value.find('='))] = {{"value", value.substr(value.find('=') + 1)}};
            continue;
        }
        auto parameters = readJsonFile(path);
        if (!parameters) return Call::Fail(parameters.error().Text());
        const json& members = parameters->contains("parameters") ? (*parameters)["parameters"] : *parameters;
        if (!members.is_object()) return Call::Fail(fmt::format("{} holds no parameters object", path));
        for (const auto& [name, entry] : members.items()) given[name] = entry;
    }
    const json declared = templateDoc->value("parameters", json::object());
    for (const auto& [name, entry] : given.items()) {
        if (!declared.contains(name)) {
            return Call::Fail(fmt::format("(InvalidTemplate) Deployment template validation failed: 'The template "
                                          "parameters '{}' in the parameters file are not valid; they are not present "
                                          "in the original template and can therefore not be provided at deployment "
                                          "time.'",
                                          name));
        }
    }
    for (const auto& [name, entry] : declared.items()) {
        if (!given.contains(name) && !entry.contains("defaultValue")) {
            return Call::Fail(fmt::format("(InvalidTemplate) Deployment template validation failed: 'The value for "
                                          "the template parameter '{}' is not provided.'",
                                          name));
        }
    }
    auto valueOf = [&](const char* name) {
        if (given.contains(name) && given[name].contains("value") && given[name]["value"].is_string()) {
            return given[name]["value"].get<std::string>();
        }
        return declared.contains(name) ? declared[name].value("defaultValue", std::string()) : std::string();
    };
    std::string failure;  // why the deployment ends Failed once it has run, empty when it succeeds
    if (call.Mode() == Dialect::Graph) {
        const json* domainServices = domainServicesOf(*templateDoc);
        const std::string location = valueOf("location");
        // ARM refuses a region its provider does not list as it validates the deployment
        // (learn.microsoft.com: azure-resource-manager/troubleshooting/error-register-resource-
        // provider, "No registered resource provider found for location {location} and API
        // version {api-version} for type {resource-type}").
        if (domainServices != nullptr && !OffersDomainServices(AsciiLower(location))) {
            std::vector<std::string> offered;
            for (const Region& region : SandboxRegions) {
                if (OffersDomainServices(region.name)) offered.push_back(AsciiLower(region.displayName));
            }
            return Call::Fail(fmt::format("(NoRegisteredProviderFound) No registered resource provider found for location "
                                          "'{}' and API version '{}' for type 'domainServices'. The supported locations "
                                          "are '{}'.",
                                          location, domainServices->value("apiVersion", std::string()),
                                          fmt::join(offered, ", ")));
        }
        if (const std::string missing = unregisteredNamespace(call.Doc(), *templateDoc); !missing.empty()) {
            if (DeploymentsRegisterProviders()) {
                // The template's deployment registers what it uses (resource_providers.hpp).
                RegisterForDeployment(call.Doc(), missing);
            } else {
                // Where Azure does not register a provider itself, it refuses the deployment as it
                // validates it, before anything runs (the troubleshooting page above; the wording
                // as Azure answers it, Azure/data-product-streaming issue 12).
                return Call::Fail(fmt::format("(MissingSubscriptionRegistration) The subscription is not registered to "
                                              "use namespace '{}'. See https://aka.ms/rps-not-found for how to register "
                                              "subscriptions.",
                                              missing));
            }
        }
        // A second managed domain in one tenant is refused only as its deployment ends
        // (network-considerations.md: one managed domain per tenant). Azure's wording is not
        // documented: the sandbox says what it stands for.
        if (const std::string other = OtherTenantDomain();
            domainServices != nullptr && !other.empty() && AsciiLower(other) != AsciiLower(valueOf("domainName"))) {
            failure = fmt::format("The tenant has a managed domain already, '{}' in another subscription, and takes no "
                                  "second one (the sandbox's stand-in for Azure's refusal, QUENDA_SANDBOX_TENANT_DOMAIN).",
                                  other);
        }
    }
    const std::string name = call.Has("--name") ? call.Get("--name") : deploymentNameOf(templatePath);
    // Only the names of the parameters are kept: their values include the PFX and its password.
    json parameterNames = json::array();
    for (const auto& [parameter, entry] : given.items()) parameterNames.push_back(parameter);
    json deployment = {{"name", name},
                       {"resourceGroup", group},
                       {"templateFile", templatePath},
                       {"parameters", parameterNames},
                       {"domainName", valueOf("domainName")},
                       {"location", valueOf("location")},
                       {"polls", 0},
                       {"runningPolls", DeploymentRunningPolls()},
                       {"outcome", DeploymentsFail() || !failure.empty() ? "Failed" : "Succeeded"},
                       {"failure", failure},
                       {"provisioningState", "Running"},
                       {"timestamp", AzTimestampNow()}};
    if (call.Mode() == Dialect::Graph) {
        deployment["healthAlerts"] = missingPrerequisites(call);
        const auto orDefault = [&](const char* parameter, const char* fallback) {
            const std::string value = valueOf(parameter);
            return value.empty() ? std::string(fallback) : value;
        };
        // The domain serves the deployment's certificate: the PFX is opened as Azure opens it, and
        // only what Azure reports of it is kept in the tenant; its key goes to the file the
        // listener serves. One that does not open leaves the domain a made-up certificate.
        const auto opened = OpenPfx(valueOf("pfxBase64"), valueOf("pfxPassword"));
        if (const auto* pfx = std::get_if<OpenedPfx>(&opened)) {
            if (auto written = WriteCertificateFile(SandboxFile(SandboxDir(), SecureLdapCertificateFileName), pfx->pem);
                !written) {
                return Call::Fail(written.error().Text());
            }
            deployment["certificate"] = {{"thumbprint", pfx->facts.thumbprint},
                                         {"notAfter", pfx->facts.notAfter},
                                         {"publicCertificate", pfx->facts.publicCertificate}};
        }
        deployment["subnetId"] = fmt::format("{}/providers/Microsoft.Network/virtualNetworks/{}/subnets/{}",
                                             resourceGroupId(group), orDefault("domainServicesVnetName", "domain-services-vnet"),
                                             orDefault("domainServicesSubnetName", "domain-services-subnet"));
    }
    json& deployments = call.Doc()["deployments"];
    for (auto it = deployments.begin(); it != deployments.end(); ++it) {
        if ((*it)["name"] == name && (*it)["resourceGroup"] == group) {
            deployments.erase(it);  // a new deployment of one name replaces the old one
            break;
        }
    }
    deployments.push_back(deployment);
    if (call.Has("--no-wait")) return 0;
    deployments.back()["provisioningState"] = deployment["outcome"];
    if (deployment["outcome"] == "Succeeded") completeDeployment(call, deployments.back());
    return call.Emit({{"name", name}, {"properties", {{"provisioningState", deployment["outcome"]}}}});
}

int DeploymentOperationList(Call& call) {
    json* deployment = deploymentOf(call);
    if (deployment == nullptr) return failNoSuchDeployment(call);
    if ((*deployment)["provisioningState"] == "Running") {
        const int polls = (*deployment)["polls"].get<int>() + 1;
        (*deployment)["polls"] = polls;
        if (polls > (*deployment)["runningPolls"].get<int>()) {
            (*deployment)["provisioningState"] = (*deployment)["outcome"];
            if ((*deployment)["outcome"] == "Succeeded") completeDeployment(call, *deployment);
        }
    }
    return call.Emit(operationsOf(*deployment));
}

int DeploymentShow(Call& call) {
    json* deployment = deploymentOf(call);
    if (deployment == nullptr) return failNoSuchDeployment(call);
    const std::string name = (*deployment)["name"];
    json error = nullptr;
    if ((*deployment)["provisioningState"] == "Failed") {
        // The operation's status message is itself JSON, escaped into one string, as Azure answers it.
        const std::string steered = (*deployment).value("failure", std::string());
        const json detail =
            steered.empty()
                ? json{{"code", "SandboxDeploymentFailed"},
                       {"message", "The sandbox was asked to fail this deployment (QUENDA_SANDBOX_DEPLOYMENT=fail)."}}
                : json{{"code", "SandboxSecondManagedDomain"}, {"message", steered}};
        const std::string inner =
            "{\r\n  \"status\": \"Failed\",\r\n  \"error\": {\r\n    \"code\": \"ResourceDeploymentFailure\",\r\n"
            "    \"message\": \"The resource operation completed with terminal provisioning state 'Failed'.\",\r\n"
            "    \"details\": [\r\n      {\r\n        \"code\": " +
            json(detail["code"]).dump() + ",\r\n        \"message\": " + json(detail["message"]).dump() +
            "\r\n      }\r\n    ]\r\n  }\r\n}";
        error = {{"code", "DeploymentFailed"},
                 {"details", json::array({{{"code", "Conflict"}, {"message", inner}}})},
                 {"message", "At least one resource deployment operation failed. Please list deployment operations "
                             "for details."}};
    }
    json parameters = json::object();
    for (const auto& parameter : (*deployment)["parameters"]) parameters[parameter.get<std::string>()] = {{"type", "String"}};
    return call.Emit({{"id", fmt::format("{}/providers/Microsoft.Resources/deployments/{}",
                                         resourceGroupId((*deployment)["resourceGroup"]), name)},
                      {"location", nullptr},
                      {"name", name},
                      {"properties",
                       {{"correlationId", "5a4db0c5-c0c0-4000-8000-000000000003"},
                        {"error", error},
                        {"mode", "Incremental"},
                        {"parameters", parameters},
                        {"provisioningState", (*deployment)["provisioningState"]},
                        {"templateHash", "0"},
                        {"timestamp", (*deployment)["timestamp"]}}},
                      {"resourceGroup", (*deployment)["resourceGroup"]},
                      {"type", "Microsoft.Resources/deployments"}});
}

// ---- resources ----

int ResourceList(Call& call) {
    json out = json::array();
    // --subscription picks the subscription listed; the tenant's own is the current one.
    json resources = call.Doc()["resources"];
    if (const std::string subscription = call.Get("--subscription");
        !subscription.empty() && AsciiLower(subscription) != AsciiLower(SandboxSubscriptionId)) {
        const json other = otherTenantDomain();
        if (other.is_null() || AsciiLower(subscription) != AsciiLower(SandboxSecondSubscriptionId)) {
            return Call::Fail(fmt::format("Subscription '{}' not found. Check the spelling and casing and try again.",
                                          subscription));
        }
        resources = json::array({other});
    }
    for (const auto& resource : resources) {
        if (call.Has("--resource-group") && resource["resourceGroup"] != call.Get("--resource-group")) continue;
        if (call.Has("--resource-type") && resource["type"] != call.Get("--resource-type")) continue;
        if (call.Has("--name") && resource["name"] != call.Get("--name")) continue;
        out.push_back(ListedResource(resource));
    }
    return call.Emit(out);
}

int ResourceShow(Call& call) {
    const auto ids = call.GetAll("--ids");
    json* resource = ids.size() == 1 ? FindBy(call.Doc()["resources"], "id", ids.front()) : nullptr;
    if (resource == nullptr) {
        return Call::Fail(fmt::format("(ResourceNotFound) The Resource '{}' was not found.", fmt::join(ids, " ")),
                          ResourceErrorExit);
    }
    auto shown = ShowResource(*resource);
    if (!shown) return Call::Fail(shown.error().Text());
    return call.Emit(*shown);
}

int LocationList(Call& call) {
    nlohmann::json locations = nlohmann::json::array();
    for (const Region& region : SandboxRegions) {
        locations.push_back({{"displayName", region.displayName}, {"name", region.name}, {"type", "Region"}});
    }
    return call.Emit(locations);
}

}  // namespace quenda::sandbox
