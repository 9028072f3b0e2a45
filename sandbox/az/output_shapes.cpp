#include "az/output_shapes.hpp"

namespace quenda::sandbox {

using json = nlohmann::json;

namespace {

// Graph names the template an object was made from (microsoft-graph-docs-contrib:
// api-reference/v1.0/resources/application.md and serviceprincipal.md, applicationTemplateId).
void addTemplate(json& out, const json& object) {
    if (object.contains("applicationTemplateId")) out["applicationTemplateId"] = object["applicationTemplateId"];
}

}  // namespace

json PresentUser(const Call& call, const json& user) {
    json out = {{"displayName", user["displayName"]}, {"userPrincipalName", user["userPrincipalName"]},
                {"accountEnabled", true}};
    if (call.ShowsClassic()) out["objectId"] = user["id"], out["objectType"] = "User";
    if (call.ShowsGraph()) out["id"] = user["id"];
    return out;
}

json GraphApp(const json& app) {
    json out = {{"appId", app["appId"]},
                {"displayName", app["displayName"]},
                {"id", app["id"]},
                {"signInAudience", app["multiTenant"].get<bool>() ? "AzureADMultipleOrgs" : "AzureADMyOrg"},
                {"web", {{"homePageUrl", app["homepage"]}, {"redirectUris", app["redirectUris"]}}}};
    addTemplate(out, app);
    return out;
}

json GraphSp(const json& sp) {
    json out = {{"appId", sp["appId"]},
                {"displayName", sp["displayName"]},
                {"id", sp["id"]},
                {"servicePrincipalNames", sp["servicePrincipalNames"]},
                {"servicePrincipalType", "Application"},
                {"tags", sp["tags"]}};
    addTemplate(out, sp);
    return out;
}

json PresentApp(const Call& call, const json& app) {
    json out = call.ShowsGraph() ? GraphApp(app) : json{{"appId", app["appId"]}, {"displayName", app["displayName"]}};
    if (call.ShowsClassic()) {
        out["objectId"] = app["id"];
        out["homepage"] = app["homepage"];
        out["replyUrls"] = app["redirectUris"];
        out["availableToOtherTenants"] = app["multiTenant"];
    }
    return out;
}

json PresentSp(const Call& call, const json& sp) {
    json out = GraphSp(sp);
    if (!call.ShowsGraph()) out.erase("id");
    if (call.ShowsClassic()) out["objectId"] = sp["id"], out["objectType"] = "ServicePrincipal";
    return out;
}

json PresentGroup(const Call& call, const json& group) {
    json out = {{"displayName", group["displayName"]}, {"mailNickname", group["mailNickname"]},
                {"securityEnabled", true}, {"mailEnabled", false}};
    if (call.ShowsClassic()) out["objectId"] = group["id"], out["objectType"] = "Group";
    if (call.ShowsGraph()) out["id"] = group["id"];
    return out;
}

}  // namespace quenda::sandbox
