#include "server/graph_stand_in.hpp"

#include "state_files.hpp"
#include "well_known_ids.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <random>
#include <regex>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

// The middle part of the synchronization jobs' ids in the classic dialects.
constexpr const char* ClassicJobIdMiddle = "7868462e3eae47bb9d58896e03ce6c43";

Answer graphError(int status, const std::string& code, const std::string& text) {
    return JsonAnswer(status, {{"error", {{"code", code}, {"message", text}}}});
}

std::string newGuid() {
    std::random_device random;
    std::uniform_int_distribution<unsigned> hex(0, 15);
    std::string guid = "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx";
    for (char& c : guid) {
        if (c == 'x') c = "0123456789abcdef"[hex(random)];
    }
    return guid;
}

// The tenant's id as Graph writes it inside a job's id: its 32 hex digits without dashes.
std::string tenantHex() {
    std::string hex = SandboxTenantId;
    std::erase(hex, '-');
    return hex;
}

// The synchronization templates a service principal offers: "scim" for one made from the
// non-gallery application template (entra-docs: docs/identity/app-provisioning/
// application-provisioning-config-problem-scim-compatibility.md posts {"templateId": "scim"} for
// such an application), none for any other. The answer's members: microsoft-graph-docs-contrib
// api-reference/v1.0/resources/synchronization-synchronizationtemplate.md.
json templatesOf(const json& sp) {
    if (sp.value("applicationTemplateId", std::string()) != NonGalleryApplicationTemplateId) return json::array();
    return json::array({{{"id", "scim"},
                         {"applicationId", sp.value("appId", std::string())},
                         {"default", true},
                         {"description", "SCIM provisioning of a non-gallery application"},
                         {"discoverable", true},
                         {"factoryTag", "scim"},
                         {"metadata", json::array()},
                         {"schema", {{"directories", json::array()}, {"synchronizationRules", json::array()}}}}});
}

constexpr const char* UnseenReads = "unseenReads";

// Whether a request must not see the job yet; each one it is hidden from counts one of its reads.
bool stillUnseen(json& job) {
    if (!job.contains(UnseenReads)) return false;
    const int left = job[UnseenReads].get<int>() - 1;
    if (left > 0) {
        job[UnseenReads] = left;
    } else {
        job.erase(UnseenReads);
    }
    return true;
}

int wholeNumberOr(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return fallback;
    int value = 0;
    const std::string_view view(text);
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size() || value < 0) return fallback;
    return value;
}

}  // namespace

GraphLag GraphLag::FromEnvironment() {
    GraphLag lag;
    lag.lagReads = wholeNumberOr("QUENDA_SANDBOX_LAG_READS", lag.lagReads);
    lag.refusals = wholeNumberOr("QUENDA_SANDBOX_SYNC_REFUSALS", lag.refusals);
    lag.throttled = wholeNumberOr("QUENDA_SANDBOX_GRAPH_THROTTLE", lag.throttled);
    lag.retryAfterSeconds = wholeNumberOr("QUENDA_SANDBOX_RETRY_AFTER", lag.retryAfterSeconds);
    return lag;
}

std::optional<Answer> GraphStandIn::laggingAnswer(const std::string& path) {
    if (throttledSoFar_ < options_.lag.throttled) {
        ++throttledSoFar_;
        return JsonAnswer(429,
                          {{"error", {{"code", "TooManyRequests"}, {"message", "Too many requests: retry later."}}}},
                          {{"Retry-After", std::to_string(options_.lag.retryAfterSeconds)}});
    }
    static const std::regex synchronizationPath(R"(/(beta|v1\.0)/servicePrincipals/([^/]+)/synchronization/.*)");
    std::smatch match;
    if (!std::regex_match(path, match, synchronizationPath)) return std::nullopt;
    int& refused = refusedSoFar_[match[2]];
    if (refused >= options_.lag.refusals) return std::nullopt;
    ++refused;
    if (refused % 2 == 1) {
        return graphError(403, "Authorization_RequestDenied", "Insufficient privileges to complete the operation.");
    }
    return graphError(409, "Conflict",
                      fmt::format("The synchronization of service principal '{}' is still being set up.", match[2].str()));
}

std::optional<json> GraphStandIn::principal(const std::string& id) const {
    if (options_.azureDir.empty()) {
        return json{{"id", id}, {"appId", id}, {"servicePrincipalNames", json::array({id})},
                    {"applicationTemplateId", NonGalleryApplicationTemplateId}};
    }
    const json tenant = ReadOtherSimulatorsFile(SandboxFile(options_.azureDir, TenantFileName));
    if (!tenant.is_object()) return std::nullopt;
    for (const auto& sp : tenant.value("servicePrincipals", json::array())) {
        if (sp.value("id", "") == id) return sp;
    }
    return std::nullopt;
}

GraphStandIn::Reply GraphStandIn::Serve(const httplib::Request& request) {
    static const std::regex templatesPath(R"(/(beta|v1\.0)/servicePrincipals/([^/]+)/synchronization/templates)");
    static const std::regex jobsPath(R"(/(beta|v1\.0)/servicePrincipals/([^/]+)/synchronization/jobs)");
    static const std::regex schemaPath(R"(/(beta|v1\.0)/servicePrincipals/([^/]+)/synchronization/jobs/([^/]+)/schema)");
    const std::string authorization = request.get_header_value("Authorization");
    if (!authorization.starts_with("Bearer ") || authorization.size() == 7) {
        return {graphError(401, "InvalidAuthenticationToken", "Access token is empty.")};
    }
    const std::string path = request.path;
    if (options_.forbidden && path.find("/synchronization/") != std::string::npos) {
        // A signed-in user without a directory role the synchronization calls need (Azure/azure-cli
        // issue 27870 shows Graph's answer).
        return {graphError(403, "Authorization_RequestDenied", "Insufficient privileges to complete the operation.")};
    }
    if (auto lagging = laggingAnswer(path)) return {*lagging};
    const bool current = options_.dialect == Dialect::Graph;
    std::smatch match;
    auto noPrincipal = [](const std::string& id) {
        return Reply{graphError(404, "Request_ResourceNotFound", fmt::format("Resource '{}' does not exist.", id))};
    };
    if (request.method == "GET" && std::regex_match(path, match, templatesPath)) {
        auto sp = principal(match[2]);
        if (!sp) return noPrincipal(match[2]);
        // microsoft-graph-docs-contrib: api-reference/v1.0/api/synchronization-synchronization-list-templates.md
        return {JsonAnswer(200, {{"value", templatesOf(*sp)}})};
    }
    if (request.method == "GET" && std::regex_match(path, match, jobsPath)) {
        if (!principal(match[2])) return noPrincipal(match[2]);
        // microsoft-graph-docs-contrib: api-reference/v1.0/api/synchronization-synchronization-list-jobs.md
        json jobs = json::array();
        bool counted = false;
        for (auto& job : jobs_) {
            if (job["servicePrincipal"] != match[2].str()) continue;
            if (stillUnseen(job)) {
                counted = true;
                continue;
            }
            jobs.push_back({{"id", job["id"]}, {"templateId", job["templateId"]}});
        }
        return {JsonAnswer(200, {{"value", jobs}}), counted};
    }
    if (request.method == "POST" && std::regex_match(path, match, jobsPath)) {
        const std::string spId = match[2];
        auto sp = principal(spId);
        if (!sp) return noPrincipal(spId);
        json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("templateId") || !body["templateId"].is_string()) {
            return {graphError(400, "BadRequest", "The job needs a templateId.")};
        }
        const std::string templateId = body["templateId"];
        std::string id;
        if (current) {
            // "The templateId property must match one of the templates created for this
            // application/service principal." (microsoft-graph-docs-contrib:
            // api-reference/v1.0/api/synchronization-synchronization-post-jobs.md)
            const json offered = templatesOf(*sp);
            if (std::none_of(offered.begin(), offered.end(), [&](const json& t) { return t["id"] == templateId; })) {
                return {graphError(400, "BadRequest",
                                   fmt::format("The template '{}' is not one of the synchronization templates of "
                                               "service principal '{}'.",
                                               templateId, spId))};
            }
            // The id Graph gives a job: its template, the tenant's id without dashes and a new
            // GUID, as the jobs in use show (concepts/application-provisioning-configure-api.md of
            // microsoft-graph-docs-contrib; hashicorp/terraform-provider-azuread
            // docs/resources/synchronization_job.md).
            id = fmt::format("{}.{}.{}", templateId, tenantHex(), newGuid());
        } else {
            // Of old: a fixed middle part, and the principal's SCIM name (its application id).
            const json names = sp->value("servicePrincipalNames", json::array());
            id = fmt::format("{}.{}.{}", templateId, ClassicJobIdMiddle,
                             !names.empty() && names[0].is_string() ? names[0].get<std::string>() : spId);
        }
        json job = {{"id", id}, {"servicePrincipal", spId}, {"templateId", templateId}, {"schema", false}};
        const Answer created = JsonAnswer(201, job);
        if (options_.lag.lagReads > 0) job[UnseenReads] = options_.lag.lagReads;
        jobs_.push_back(job);
        return {created, true};
    }
    if (request.method == "PUT" && std::regex_match(path, match, schemaPath)) {
        for (auto& job : jobs_) {
            if (job["servicePrincipal"] == match[2].str() && job["id"] == match[3].str()) {
                if (stillUnseen(job)) {
                    return {graphError(404, "Request_ResourceNotFound", "No synchronization job " + match[3].str()),
                            true};
                }
                json body = json::parse(request.body, nullptr, false);
                if (body.is_discarded()) return {graphError(400, "BadRequest", "The schema is not JSON.")};
                job["schema"] = true;
                return {Answer{204, "", {}}, true};
            }
        }
        return {graphError(404, "Request_ResourceNotFound", "No synchronization job " + match[3].str())};
    }
    return {graphError(404, "Request_ResourceNotFound", "the sandbox's Graph stand-in serves no " + path)};
}

}  // namespace quenda::sandbox
