#include "az/identity_objects.hpp"

#include "az/directory_lag.hpp"
#include "az/odata_filter.hpp"
#include "az/output_shapes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

// Graph's answer for an id that names nothing, as az passes it on.
int failNoSuchObject(const std::string& id) {
    return Call::Fail(
        fmt::format("Resource '{}' does not exist or one of its queried reference-property objects are not present.", id));
}

// --display-name: today's releases look up by prefix, `startswith(displayName,'X')` (azure-cli
// 2.45 role/custom.py list_applications, list_service_principals, list_groups); the classic
// ones, as the sandbox keeps them, by the whole name.
bool displayNameMatches(const Call& call, const json& element) {
    if (!call.Has("--display-name")) return true;
    const std::string wanted = call.Get("--display-name");
    const std::string name = element.value("displayName", std::string());
    return call.Mode() == Dialect::Graph ? name.starts_with(wanted) : name == wanted;
}

// `ad app list`, `ad sp list` and `ad group list`: the objects of one list that --display-name
// and --filter both select (az joins the two into one filter with "and"), in the dialect's shape.
int emitListed(Call& call, const char* list, json (*present)(const Call&, const json&), bool hasAppId) {
    std::optional<FilterClause> filter;
    if (call.Has("--filter")) {
        filter = ParseFilter(call.Get("--filter"));
        if (!filter || (filter->member == "appId" && !hasAppId)) return Call::Fail("Invalid filter clause");
    }
    json out = json::array();
    for (auto& element : call.Doc()[list]) {
        if (!displayNameMatches(call, element)) continue;
        if (filter && element.value(filter->member, std::string()) != filter->value) continue;
        if (StillUnseen(call, element)) continue;
        out.push_back(present(call, element));
    }
    return call.Emit(out);
}

bool knownSignInAudience(const std::string& audience) {
    return audience == "AzureADMyOrg" || audience == "AzureADMultipleOrgs" ||
           audience == "AzureADandPersonalMicrosoftAccount" || audience == "PersonalMicrosoftAccount";
}

int failSignInAudience(const Call& call) {
    return Call::Fail(fmt::format("argument --sign-in-audience: invalid choice: '{}'", call.Get("--sign-in-audience")),
                      ArgumentErrorExit);
}

json* appByAnyId(Call& call, const std::string& id) {
    if (json* app = FindBy(call.Doc()["applications"], "id", id)) return app;
    return FindBy(call.Doc()["applications"], "appId", id);
}

json* userByAnyId(Call& call, const std::string& id) {
    if (json* user = FindBy(call.Doc()["users"], "userPrincipalName", id)) return user;
    return FindBy(call.Doc()["users"], "id", id);
}

}  // namespace

// ---- applications ----

int AppCreate(Call& call) {
    const bool graph = call.Has("--sign-in-audience") || call.Has("--web-home-page-url");
    const std::string home = graph ? call.Get("--web-home-page-url") : call.Get("--homepage");
    const std::vector<std::string> redirects = graph ? call.GetAll("--web-redirect-uris") : call.GetAll("--reply-urls");
    const bool multiTenant = graph ? call.Get("--sign-in-audience") == "AzureADMultipleOrgs"
                                   : call.Get("--available-to-other-tenants") == "true";
    if (graph && call.Has("--sign-in-audience") && !knownSignInAudience(call.Get("--sign-in-audience"))) {
        return failSignInAudience(call);
    }
    // Azure AD allows two applications of one display name: a second create makes a second one.
    json app = {{"id", call.State().NewId()},
                {"appId", call.State().NewId()},
                {"displayName", call.Get("--display-name")},
                {"homepage", home},
                {"redirectUris", redirects},
                {"multiTenant", multiTenant}};
    const json shown = PresentApp(call, app);
    MarkNew(app);
    call.Doc()["applications"].push_back(app);
    return call.Emit(shown);
}

int AppList(Call& call) { return emitListed(call, "applications", PresentApp, true); }

int AppUpdate(Call& call) {
    json* app = appByAnyId(call, call.Get("--id"));
    if (app == nullptr || StillUnseen(call, *app)) return failNoSuchObject(call.Get("--id"));
    if (call.Has("--sign-in-audience")) {
        if (!knownSignInAudience(call.Get("--sign-in-audience"))) return failSignInAudience(call);
        (*app)["multiTenant"] = call.Get("--sign-in-audience") == "AzureADMultipleOrgs";
    }
    if (call.Has("--homepage")) (*app)["homepage"] = call.Get("--homepage");
    if (call.Has("--web-home-page-url")) (*app)["homepage"] = call.Get("--web-home-page-url");
    if (call.Has("--reply-urls")) (*app)["redirectUris"] = call.GetAll("--reply-urls");
    if (call.Has("--web-redirect-uris")) (*app)["redirectUris"] = call.GetAll("--web-redirect-uris");
    return 0;  // az prints nothing on a successful update
}

// ---- service principals ----

int SpCreate(Call& call) {
    json* app = appByAnyId(call, call.Get("--id"));
    // Today's releases post an id that names no application of the tenant as an appId, which
    // Microsoft's own applications have in every tenant (azure-cli 2.45 role/custom.py
    // _create_service_principal: "fallback to appid").
    const bool firstParty =
        app == nullptr && call.Mode() == Dialect::Graph && call.Get("--id") == DomainControllerServicesAppId;
    if (app == nullptr && !firstParty) return failNoSuchObject(call.Get("--id"));
    const json appId = firstParty ? json(DomainControllerServicesAppId) : (*app)["appId"];
    if (FindBy(call.Doc()["servicePrincipals"], "appId", appId.get<std::string>()) != nullptr) {
        return Call::Fail("Another object with the same value for property servicePrincipalNames already exists.");
    }
    json sp = {{"id", call.State().NewId()},
               {"appId", appId},
               {"displayName", firstParty ? json("Domain Controller Services") : (*app)["displayName"]},
               {"servicePrincipalNames", json::array({appId})},
               {"tags", json::array()}};
    const json shown = PresentSp(call, sp);
    MarkNew(sp);
    call.Doc()["servicePrincipals"].push_back(sp);
    return call.Emit(shown);
}

int SpList(Call& call) { return emitListed(call, "servicePrincipals", PresentSp, true); }

int SpUpdate(Call& call) {
    json* sp = FindBy(call.Doc()["servicePrincipals"], "id", call.Get("--id"));
    if (sp == nullptr) sp = FindBy(call.Doc()["servicePrincipals"], "appId", call.Get("--id"));
    if (sp == nullptr || StillUnseen(call, *sp)) return failNoSuchObject(call.Get("--id"));
    const auto add = call.GetAll("--add");
    if (add.size() != 2 || add[0] != "tags") {
        return Call::Fail(fmt::format("Couldn't find '{}' in ''. Available options: ['tags']", add.empty() ? "" : add[0]));
    }
    (*sp)["tags"].push_back(add[1]);
    return call.Emit(PresentSp(call, *sp));
}

// ---- groups and users ----

int GroupCreate(Call& call) {
    json group = {{"id", call.State().NewId()},
                  {"displayName", call.Get("--display-name")},
                  {"mailNickname", call.Get("--mail-nickname")},
                  {"members", json::array()}};
    const json shown = PresentGroup(call, group);
    MarkNew(group);
    call.Doc()["groups"].push_back(group);
    return call.Emit(shown);
}

int GroupList(Call& call) { return emitListed(call, "groups", PresentGroup, false); }

namespace {

// The one group -g names: its id or its whole name, and in today's releases the groups whose name
// begins so when none has it whole (azure-cli 2.45 role/_validators.py validate_group); null
// after writing the failure, whose exit status is in failed. A group Graph does not show yet is
// not found by its name, and answers 404 by its id.
json* memberGroup(Call& call, int& failed) {
    const std::string wanted = call.Get("--group");
    std::vector<json*> groups;
    for (auto& group : call.Doc()["groups"]) {
        if (group["id"] != wanted && group["displayName"] != wanted) continue;
        if (!StillUnseen(call, group)) {
            groups.push_back(&group);
        } else if (group["id"] == wanted) {
            failed = failNoSuchObject(wanted);
            return nullptr;
        }
    }
    if (groups.empty() && call.Mode() == Dialect::Graph) {
        for (auto& group : call.Doc()["groups"]) {
            if (group.value("displayName", std::string()).starts_with(wanted) && !StillUnseen(call, group)) {
                groups.push_back(&group);
            }
        }
    }
    if (groups.size() == 1) return groups.front();
    failed = groups.empty()
                 ? Call::Fail(fmt::format("No group matches the name of '{}'", wanted))
                 : Call::Fail(fmt::format("More than one group match the name of '{}'. Please use the object id", wanted));
    return nullptr;
}

}  // namespace

int GroupMemberAdd(Call& call) {
    int failed = 0;
    json* group = memberGroup(call, failed);
    if (group == nullptr) return failed;
    const std::string member = call.Get("--member-id");
    if (FindBy(call.Doc()["users"], "id", member) == nullptr) return failNoSuchObject(member);
    json& members = (*group)["members"];
    if (std::find(members.begin(), members.end(), member) != members.end()) {
        return Call::Fail("One or more added object references already exist for the following modified properties: "
                          "'members'.");
    }
    members.push_back(member);
    return 0;
}

// Graph's checkMemberGroups answer as az prints it: {"value": true|false}.
int GroupMemberCheck(Call& call) {
    int failed = 0;
    json* group = memberGroup(call, failed);
    if (group == nullptr) return failed;
    const json& members = (*group)["members"];
    const bool member = std::find(members.begin(), members.end(), call.Get("--member-id")) != members.end();
    return call.Emit({{"value", member}});
}

int UserList(Call& call) {
    json out = json::array();
    for (const auto& user : call.Doc()["users"]) {
        if (!call.Has("--upn") || user["userPrincipalName"] == call.Get("--upn")) out.push_back(PresentUser(call, user));
    }
    return call.Emit(out);
}

int UserShow(Call& call) {
    json* user = userByAnyId(call, call.Get("--id"));
    if (user == nullptr) return failNoSuchObject(call.Get("--id"));
    return call.Emit(PresentUser(call, *user));
}

}  // namespace quenda::sandbox
