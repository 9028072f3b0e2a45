#include "check/template_checks.hpp"

#include "azure/graph_provisioning.hpp"
#include "azure/deployment_parameters.hpp"
#include "base/errno_text.hpp"
#include "base/file_text.hpp"
#include "base/json_text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace quenda {
namespace {

constexpr const char* DeploymentTemplateKey = "DEPLOYMENT_TEMPLATE";
constexpr const char* ScimTemplateKey = "SCIM_TEMPLATE";
// Shaped like what Azure hands out: an object id and a service-principal name.
constexpr const char* SampleSpId = "00000000-0000-4000-8000-000000000001";
constexpr const char* SampleSpScimId = "00000000-0000-4000-8000-000000000002";

// How much of a template file is read, and what its line says of a larger one.
struct TemplateLimit {
    std::size_t bytes;
    const char* why;     // follows "<path> is larger than <bytes>: "
    const char* advice;
};

// Azure Resource Manager takes a template of at most 4 MB ("ARM template best practices",
// Template limits: https://learn.microsoft.com/azure/azure-resource-manager/templates/best-practices),
// so a larger one would fail only once deploy-azure has made its groups and started.
constexpr TemplateLimit DeploymentTemplateLimit{
    4u << 20, "Azure Resource Manager takes templates of at most 4 MB (its template limits)",
    "shrink the template or point DEPLOYMENT_TEMPLATE at the shipped one"};
constexpr TemplateLimit ScimTemplateLimit{ScimTemplateMaxBytes, "a SCIM schema template is a few kilobytes",
                                          "point SCIM_TEMPLATE at the shipped one"};

[[nodiscard]] std::string joinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The file's JSON, or the failure line that says why there is none.
[[nodiscard]] std::expected<nlohmann::json, CheckResult> readJsonFile(const char* key, const std::string& path,
                                                                     const std::string& text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        return std::unexpected(CheckFail(key, JsonQuote(path) + " is not JSON (" + error.what() + ")",
                                         "fix the file or point " + std::string(key) + " at the shipped one"));
    }
}

[[nodiscard]] std::optional<CheckResult> unreadable(const char* key, const std::string& path,
                                                   const TemplateLimit& limit, std::string& text) {
    auto read = ReadFileBytes(path, limit.bytes);
    if (!read) {
        return CheckFail(key, "cannot be read: " + SystemError(read.error().operation, path, read.error().error).Text(),
                         "point " + std::string(key) + " at the template file");
    }
    if (read->size() > limit.bytes) {
        return CheckFail(key, JsonQuote(path) + " is larger than " + ByteSizeText(limit.bytes) + ": " + limit.why,
                         limit.advice);
    }
    text = std::move(*read);
    return std::nullopt;
}

}  // namespace

CheckResult CheckDeploymentTemplate(const std::string& path) {
    std::string text;
    if (auto failed = unreadable(DeploymentTemplateKey, path, DeploymentTemplateLimit, text)) return *failed;
    auto document = readJsonFile(DeploymentTemplateKey, path, text);
    if (!document) return document.error();
    const auto declared = document->find("parameters");
    if (!document->is_object() || declared == document->end() || !declared->is_object()) {
        return CheckFail(DeploymentTemplateKey, JsonQuote(path) + " declares no parameters",
                         "use an ARM template with a \"parameters\" object");
    }
    const std::vector<std::string> passed = DeploymentParameterNames();
    std::vector<std::string> missing;
    for (const std::string& name : passed) {
        if (!declared->contains(name)) missing.push_back(name);
    }
    std::vector<std::string> unpassed;
    for (const auto& [name, declaration] : declared->items()) {
        const bool hasDefault = declaration.is_object() && declaration.contains("defaultValue");
        if (!hasDefault && std::ranges::find(passed, name) == passed.end()) unpassed.push_back(name);
    }
    if (!missing.empty()) {
        return CheckFail(DeploymentTemplateKey, JsonQuote(path) + " does not declare " + joinNames(missing),
                         "the parameters file passes them: declare them in the template");
    }
    if (!unpassed.empty()) {
        return CheckFail(DeploymentTemplateKey, JsonQuote(path) + " requires " + joinNames(unpassed),
                         "quenda does not pass them: give them a defaultValue");
    }
    return CheckOk(DeploymentTemplateKey, JsonQuote(path) + " declares the " + std::to_string(passed.size()) +
                                              " parameters quenda passes");
}

CheckResult CheckScimTemplate(const std::string& path) {
    std::string text;
    if (auto failed = unreadable(ScimTemplateKey, path, ScimTemplateLimit, text)) return *failed;
    auto document = readJsonFile(ScimTemplateKey, path, FillScimTemplate(text, SampleSpId, SampleSpScimId));
    if (!document) return document.error();
    return CheckOk(ScimTemplateKey, JsonQuote(path) + " is JSON with its placeholders filled");
}

}  // namespace quenda
