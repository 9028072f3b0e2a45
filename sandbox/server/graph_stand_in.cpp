#include "server/graph_stand_in.hpp"

#include "state_files.hpp"

#include <fmt/format.h>

#include <regex>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

// The middle part of the synchronization jobs' ids.
constexpr const char* JobIdMiddle = "7868462e3eae47bb9d58896e03ce6c43";

Answer graphError(int status, const std::string& code, const std::string& text) {
    return JsonAnswer(status, {{"error", {{"code", code}, {"message", text}}}});
}

}  // namespace

GraphStandIn::Reply GraphStandIn::Serve(const httplib::Request& request) {
    static const std::regex jobsPath(R"(/beta/servicePrincipals/([^/]+)/synchronization/jobs)");
    static const std::regex schemaPath(R"(/beta/servicePrincipals/([^/]+)/synchronization/jobs/([^/]+)/schema)");
    const std::string authorization = request.get_header_value("Authorization");
    if (!authorization.starts_with("Bearer ") || authorization.size() == 7) {
        return {graphError(401, "InvalidAuthenticationToken", "Access token is empty.")};
    }
    std::smatch match;
    const std::string path = request.path;
    // The service principal must exist in the sandbox's tenant, when the stand-in knows it.
    std::string scimId;
    auto knownPrincipal = [&](const std::string& id) {
        if (azureDir_.empty()) return true;
        json tenant = ReadOtherSimulatorsFile(SandboxFile(azureDir_, TenantFileName));
        if (!tenant.is_object()) return false;
        for (const auto& sp : tenant.value("servicePrincipals", json::array())) {
            if (sp.value("id", "") == id) {
                const json names = sp.value("servicePrincipalNames", json::array());
                scimId = !names.empty() && names[0].is_string() ? names[0].get<std::string>() : id;
                return true;
            }
        }
        return false;
    };
    if (request.method == "POST" && std::regex_match(path, match, jobsPath)) {
        const std::string sp = match[1];
        if (!knownPrincipal(sp)) {
            return {graphError(404, "Request_ResourceNotFound", fmt::format("Resource '{}' does not exist.", sp))};
        }
        json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("templateId")) {
            return {graphError(400, "BadRequest", "The job needs a templateId.")};
        }
        // The job's id: its template, a fixed middle part, and the service principal's SCIM
        // name (its application id), the form in which quenda addresses the job's schema.
        json job = {{"id", fmt::format("{}.{}.{}", body["templateId"].get<std::string>(), JobIdMiddle,
                                       scimId.empty() ? sp : scimId)},
                    {"servicePrincipal", sp},
                    {"templateId", body["templateId"]},
                    {"schema", false}};
        jobs_.push_back(job);
        return {JsonAnswer(201, job), true};
    }
    if (request.method == "PUT" && std::regex_match(path, match, schemaPath)) {
        for (auto& job : jobs_) {
            if (job["servicePrincipal"] == match[1].str() && job["id"] == match[2].str()) {
                json body = json::parse(request.body, nullptr, false);
                if (body.is_discarded()) return {graphError(400, "BadRequest", "The schema is not JSON.")};
                job["schema"] = true;
                return {Answer{204, "", {}}, true};
            }
        }
        return {graphError(404, "Request_ResourceNotFound", "No synchronization job " + match[2].str())};
    }
    return {graphError(404, "Request_ResourceNotFound", "the sandbox's Graph stand-in serves no " + path)};
}

}  // namespace quenda::sandbox
