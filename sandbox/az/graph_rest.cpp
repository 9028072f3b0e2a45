#include "az/graph_rest.hpp"

#include "az/access_roles.hpp"
#include "az/directory_lag.hpp"
#include "az/output_shapes.hpp"
#include "az/secure_ldap_upload.hpp"

#include <fmt/format.h>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

int failNotFound(const std::string& id) {
    return FailRest("Not Found", "Request_ResourceNotFound",
                     fmt::format("Resource '{}' does not exist or one of its queried reference-property objects are "
                                 "not present.",
                                 id));
}

int failUnreadableBody() { return FailRest("Bad Request", "BadRequest", "Unable to read JSON request payload."); }

bool isMethod(const Call& call, const char* upper, const char* lower) {
    return call.Get("--method") == upper || call.Get("--method") == lower;
}

// POST .../applicationTemplates/{id}/instantiate with {"displayName": ...}: Graph's 201 answer,
// the new application and its service principal, both marked as made from the template. The
// application is single-tenant and has no addresses yet (microsoft-graph-docs-contrib:
// api-reference/v1.0/api/applicationtemplate-instantiate.md). Every call makes a new pair, as
// display names are not unique.
int instantiate(Call& call, const std::string& rest) {
    const std::string suffix = "/instantiate";
    const std::string templateId = rest.ends_with(suffix) ? rest.substr(0, rest.size() - suffix.size()) : rest;
    if (!rest.ends_with(suffix) || templateId != NonGalleryApplicationTemplateId) return failNotFound(templateId);
    if (!isMethod(call, "POST", "post")) {
        return FailRest("Method Not Allowed", "Request_BadRequest", "The sandbox instantiates with POST only.");
    }
    auto text = call.Body();
    if (!text) return Call::Fail(text.error().Text());
    const json body = json::parse(*text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return failUnreadableBody();
    if (!body.contains("displayName") || !body["displayName"].is_string() || body["displayName"] == "") {
        return FailRest("Bad Request", "Request_BadRequest", "The displayName of the new application is required.");
    }
    const std::string appId = call.State().NewId();
    json app = {{"id", call.State().NewId()},
                {"appId", appId},
                {"displayName", body["displayName"]},
                {"homepage", nullptr},
                {"redirectUris", json::array()},
                {"multiTenant", false},
                {"applicationTemplateId", templateId}};
    json sp = {{"id", call.State().NewId()},
               {"appId", appId},
               {"displayName", body["displayName"]},
               {"servicePrincipalNames", json::array({appId})},
               {"tags", json::array()},
               {"applicationTemplateId", templateId}};
    const json answer = {{"application", GraphApp(app)}, {"servicePrincipal", GraphSp(sp)}};
    MarkNew(app);
    MarkNew(sp);
    call.Doc()["applications"].push_back(app);
    call.Doc()["servicePrincipals"].push_back(sp);
    if (InstantiationAnswersNotFound()) {
        // Both objects are made, and the answer is Graph's 404 all the same (hamilton PR 283 quotes it).
        call.KeepTenantChanges();
        return FailRest("Not Found", "NotFound",
                        "Graph call failed with httpCode=NotFound, errorCode=, errorMessage=, reason=Not Found.");
    }
    return call.Emit(answer);
}

// GET and PATCH .../servicePrincipals/{id}: the tags, read and replaced.
int servicePrincipal(Call& call, const std::string& id) {
    json* sp = FindBy(call.Doc()["servicePrincipals"], "id", id);
    if (sp == nullptr || StillUnseen(call, *sp)) return failNotFound(id);
    if (isMethod(call, "GET", "get")) {
        json body = {{"id", (*sp)["id"]}, {"appId", (*sp)["appId"]}, {"displayName", (*sp)["displayName"]},
                     {"servicePrincipalNames", (*sp)["servicePrincipalNames"]}, {"tags", (*sp)["tags"]}};
        return call.Emit(body);
    }
    if (isMethod(call, "PATCH", "patch")) {
        auto text = call.Body();
        if (!text) return Call::Fail(text.error().Text());
        json body = json::parse(*text, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return failUnreadableBody();
        if (body.contains("tags")) {
            if (!body["tags"].is_array()) return FailRest("Bad Request", "BadRequest", "Invalid value for tags.");
            (*sp)["tags"] = body["tags"];
        }
        return 0;  // 204: az rest prints nothing
    }
    return Call::Fail(fmt::format("the sandbox answers GET and PATCH only, not {}", call.Get("--method")));
}

}  // namespace

int FailRest(const std::string& status, const std::string& code, const std::string& message) {
    return Call::Fail(fmt::format("{}({})", status, json{{"error", {{"code", code}, {"message", message}}}}.dump()));
}

std::string RestUrl(const Call& call) {
    // "Replace common tokens with real values" (azure-cli core/util.py send_raw_request), before
    // anything else reads the URL.
    std::string url = call.Get("--url");
    const std::string token = "{subscriptionId}";
    for (auto at = url.find(token); at != std::string::npos; at = url.find(token)) {
        url.replace(at, token.size(), SandboxSubscriptionId);
    }
    return url;
}

int Rest(Call& call) {
    const std::string url = RestUrl(call);
    if (IsManagedDomainUrl(url)) return PatchManagedDomain(call);
    // A URL without a host is ARM's, as az reads it.
    if (url.starts_with("/subscriptions/") && url.find(PermissionsPath) != std::string::npos) {
        return CallerPermissions(call, url);
    }
    if (!call.Has("--resource") || url.starts_with(call.Get("--resource"))) {
        if (url.find(DirectoryRolesPath) != std::string::npos) return DirectoryRoles(call, url);
        for (const auto& [marker, handler] : {std::pair{"/v1.0/applicationTemplates/", &instantiate},
                                              std::pair{"/v1.0/servicePrincipals/", &servicePrincipal}}) {
            const std::string prefix = marker;
            if (const auto at = url.find(prefix); at != std::string::npos) {
                return handler(call, url.substr(at + prefix.size()));
            }
        }
    }
    return FailRest("Not Found", "Request_ResourceNotFound", fmt::format("the sandbox serves no {}", url));
}

}  // namespace quenda::sandbox
