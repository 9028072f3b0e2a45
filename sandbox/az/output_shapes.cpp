#include "az/output_shapes.hpp"

namespace quenda::sandbox {

using json = nlohmann::json;

json PresentUser(const Call& call, const json& user) {
    json out = {{"displayName", user["displayName"]}, {"userPrincipalName", user["userPrincipalName"]},
                {"accountEnabled", true}};
    if (call.ShowsClassic()) out["objectId"] = user["id"], out["objectType"] = "User";
    if (call.ShowsGraph()) out["id"] = user["id"];
    return out;
}

json PresentApp(const Call& call, const json& app) {
    json out = {{"appId", app["appId"]}, {"displayName", app["displayName"]}};
    if (call.ShowsClassic()) {
        out["objectId"] = app["id"];
        out["homepage"] = app["homepage"];
        out["replyUrls"] = app["redirectUris"];
        out["availableToOtherTenants"] = app["multiTenant"];
    }
    if (call.ShowsGraph()) {
        out["id"] = app["id"];
        out["signInAudience"] = app["multiTenant"].get<bool>() ? "AzureADMultipleOrgs" : "AzureADMyOrg";
        out["web"] = {{"homePageUrl", app["homepage"]}, {"redirectUris", app["redirectUris"]}};
    }
    return out;
}

json PresentSp(const Call& call, const json& sp) {
    json out = {{"appId", sp["appId"]}, {"displayName", sp["displayName"]},
                {"servicePrincipalNames", sp["servicePrincipalNames"]}, {"tags", sp["tags"]},
                {"servicePrincipalType", "Application"}};
    if (call.ShowsClassic()) out["objectId"] = sp["id"], out["objectType"] = "ServicePrincipal";
    if (call.ShowsGraph()) out["id"] = sp["id"];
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
