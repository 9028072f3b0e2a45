#include "az/stateful_az.hpp"

#include "az/az_query.hpp"
#include "az/tenant_state.hpp"
#include "base/file_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

constexpr const char* SubscriptionId = "5a4db0c5-5b5c-4000-8000-000000000001";
constexpr const char* TenantId = "5a4db0c5-7e7a-4000-8000-000000000002";
constexpr const char* DcAdminsGroup = "AAD DC Administrators";
constexpr const char* DomainServicesType = "Microsoft.AAD/domainServices";
constexpr int ArgumentErrorExit = 2;
constexpr int ResourceErrorExit = 3;

enum class Dialect { Both, Classic, Graph };

// A flag of one command: its long name, its short alias (or empty) and how many values it
// takes: 0, 1, or -1 for one or more (up to the next word that starts with "-").
struct FlagSpec {
    std::string name;
    std::string alias;
    int arity = 1;
};

struct Parsed {
    std::map<std::string, std::vector<std::string>> options;
    std::vector<std::string> unrecognized;
};

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

Dialect dialectFromEnvironment() {
    const std::string value = envOr("QUENDA_SANDBOX_DIALECT", "both");
    if (value == "classic") return Dialect::Classic;
    if (value == "graph") return Dialect::Graph;
    return Dialect::Both;
}

bool rowFailsOnDemand(const std::string& row) {
    std::stringstream list(envOr("QUENDA_SANDBOX_FAIL", ""));
    for (std::string item; std::getline(list, item, ',');) {
        if (item == row) return true;
    }
    return false;
}

std::string nowText() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S.000000+00:00", &utc);
    return buffer;
}

// One call: the parsed options, the tenant and what the call prints.
class Call {
public:
    Call(TenantState& state, Dialect dialect, Parsed parsed)
        : state_(state), doc_(state.Doc()), dialect_(dialect), parsed_(std::move(parsed)) {}

    [[nodiscard]] bool Has(const std::string& name) const { return parsed_.options.contains(name); }
    [[nodiscard]] std::string Get(const std::string& name) const {
        auto it = parsed_.options.find(name);
        return it == parsed_.options.end() || it->second.empty() ? std::string() : it->second.front();
    }
    [[nodiscard]] std::vector<std::string> GetAll(const std::string& name) const {
        auto it = parsed_.options.find(name);
        return it == parsed_.options.end() ? std::vector<std::string>{} : it->second;
    }
    [[nodiscard]] json& Doc() { return doc_; }
    [[nodiscard]] TenantState& State() { return state_; }
    [[nodiscard]] Dialect Mode() const { return dialect_; }
    [[nodiscard]] bool ShowsClassic() const { return dialect_ != Dialect::Graph; }
    [[nodiscard]] bool ShowsGraph() const { return dialect_ != Dialect::Classic; }

    // Prints a value through --query and --output, as az does.
    [[nodiscard]] int Emit(const json& value) {
        json selected = value;
        if (Has("--query")) {
            auto evaluated = EvalQuery(value, Get("--query"));
            if (!evaluated) return Fail(fmt::format("argument --query: invalid jmespath_type value: '{}'", Get("--query")),
                                        ArgumentErrorExit);
            selected = std::move(*evaluated);
        }
        auto text = RenderOutput(selected, Get("--output"));
        if (!text) return Fail(fmt::format("argument --output/-o: invalid choice: '{}'", Get("--output")), ArgumentErrorExit);
        std::cout << *text;
        return 0;
    }

    [[nodiscard]] static int Fail(const std::string& message, int code = 1) {
        std::cerr << "ERROR: " << message << "\n";
        return code;
    }

private:
    TenantState& state_;
    json& doc_;
    Dialect dialect_;
    Parsed parsed_;
};

using Handler = std::function<int(Call&)>;

struct Command {
    std::vector<std::string> words;
    std::string row;  // the name QUENDA_SANDBOX_FAIL uses; empty for the sandbox's own commands
    std::vector<FlagSpec> flags;
    std::vector<std::string> required;
    Handler handler;
    bool needsAccount = true;
    bool changesTenant = false;
    // Flags that one dialect's releases do not know: refused in the other strict mode.
    std::vector<std::string> classicOnly;
    std::vector<std::string> graphOnly;
    bool deprecatedGroup = false;  // the `group deployment` commands, deprecated in every 2.x release
};

const std::vector<FlagSpec> CommonFlags = {
    {"--query", "", 1}, {"--output", "-o", 1}, {"--only-show-errors", "", 0},
    {"--verbose", "", 0}, {"--debug", "", 0},  {"--subscription", "", 1},
};

std::optional<Parsed> parseFlags(const std::vector<std::string>& args, std::size_t from, const Command& command) {
    Parsed parsed;
    auto find = [&](const std::string& word) -> const FlagSpec* {
        for (const auto* list : {&command.flags, &CommonFlags}) {
            for (const auto& flag : *list) {
                if (flag.name == word || (!flag.alias.empty() && flag.alias == word)) return &flag;
            }
        }
        return nullptr;
    };
    for (std::size_t i = from; i < args.size();) {
        const FlagSpec* flag = find(args[i]);
        if (flag == nullptr) {
            parsed.unrecognized.push_back(args[i++]);
            continue;
        }
        ++i;
        auto& values = parsed.options[flag->name];
        if (flag->arity == 0) continue;
        if (i >= args.size()) {
            parsed.unrecognized.push_back(flag->name + " (expected one argument)");
            continue;
        }
        values.push_back(args[i++]);
        if (flag->arity < 0) {
            while (i < args.size() && !args[i].starts_with("-")) values.push_back(args[i++]);
        }
    }
    return parsed;
}

std::string joined(const std::vector<std::string>& words, const char* separator = " ") {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) out += separator;
        out += word;
    }
    return out;
}

// ---- presentation: the same object as each dialect's releases print it ----

json presentUser(const Call& call, const json& user) {
    json out = {{"displayName", user["displayName"]}, {"userPrincipalName", user["userPrincipalName"]},
                {"accountEnabled", true}};
    if (call.ShowsClassic()) out["objectId"] = user["id"], out["objectType"] = "User";
    if (call.ShowsGraph()) out["id"] = user["id"];
    return out;
}

json presentApp(const Call& call, const json& app) {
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

json presentSp(const Call& call, const json& sp) {
    json out = {{"appId", sp["appId"]}, {"displayName", sp["displayName"]},
                {"servicePrincipalNames", sp["servicePrincipalNames"]}, {"tags", sp["tags"]},
                {"servicePrincipalType", "Application"}};
    if (call.ShowsClassic()) out["objectId"] = sp["id"], out["objectType"] = "ServicePrincipal";
    if (call.ShowsGraph()) out["id"] = sp["id"];
    return out;
}

json presentGroup(const Call& call, const json& group) {
    json out = {{"displayName", group["displayName"]}, {"mailNickname", group["mailNickname"]},
                {"securityEnabled", true}, {"mailEnabled", false}};
    if (call.ShowsClassic()) out["objectId"] = group["id"], out["objectType"] = "Group";
    if (call.ShowsGraph()) out["id"] = group["id"];
    return out;
}

json* findBy(json& list, const std::string& member, const std::string& value) {
    for (auto& element : list) {
        if (element.value(member, std::string()) == value) return &element;
    }
    return nullptr;
}

std::string resourceGroupId(const std::string& name) {
    return fmt::format("/subscriptions/{}/resourceGroups/{}", SubscriptionId, name);
}

// ---- sign-in ----

std::string displayNameOf(const std::string& login) {
    const std::string configured = envOr("QUENDA_SANDBOX_DISPLAY_NAME", "");
    if (!configured.empty()) return configured;
    std::string local = login.substr(0, login.find('@'));
    std::string out;
    bool upper = true;
    for (char c : local) {
        if (c == '.' || c == '_' || c == '-') {
            out += ' ';
            upper = true;
        } else {
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return out;
}

json subscriptionsOf(const std::string& login) {
    return json::array({{{"cloudName", "AzureCloud"},
                         {"homeTenantId", TenantId},
                         {"id", SubscriptionId},
                         {"isDefault", true},
                         {"managedByTenants", json::array()},
                         {"name", "Sandbox subscription"},
                         {"state", "Enabled"},
                         {"tenantId", TenantId},
                         {"user", {{"name", login}, {"type", "user"}}}}});
}

int login(Call& call) {
    const std::string name = call.Get("--username");
    const std::string password = call.Get("--password");
    const char* only = std::getenv("QUENDA_SANDBOX_PASSWORD");
    if (password.empty() || (only != nullptr && password != only)) {
        return Call::Fail(
            "AADSTS50126: Error validating credentials due to invalid username or password.\n"
            "Trace ID: 5a4db0c5-0000-4000-8000-trace0000000 (sandbox)");
    }
    json& users = call.Doc()["users"];
    if (findBy(users, "userPrincipalName", name) == nullptr) {
        users.push_back({{"id", call.State().NewId()}, {"userPrincipalName", name}, {"displayName", displayNameOf(name)}});
    }
    call.Doc()["account"] = {{"user", name}};
    if (call.Mode() == Dialect::Graph) {
        // Current releases talk on standard error even when the sign-in works.
        std::cerr << "WARNING: Authentication with username and password in the command line is strongly "
                     "discouraged. Use one of the recommended authentication methods based on your requirements.\n";
    }
    return call.Emit(subscriptionsOf(name));
}

int logout(Call& call) {
    if (call.Doc()["account"].is_null()) return Call::Fail("There are no active accounts.");
    call.Doc()["account"] = nullptr;
    return 0;
}

int accountShow(Call& call) {
    const std::string user = call.Doc()["account"]["user"].get<std::string>();
    return call.Emit(subscriptionsOf(user)[0]);
}

int accessToken(Call& call) {
    std::random_device random;
    const std::string token = fmt::format("sandbox.{:08x}{:08x}{:08x}", random(), random(), random());
    return call.Emit({{"accessToken", token},
                      {"expiresOn", "2099-01-01 00:00:00.000000"},
                      {"subscription", SubscriptionId},
                      {"tenant", TenantId},
                      {"tokenType", "Bearer"}});
}

// ---- applications and service principals ----

int appCreate(Call& call) {
    const bool graph = call.Has("--sign-in-audience") || call.Has("--web-home-page-url");
    const std::string home = graph ? call.Get("--web-home-page-url") : call.Get("--homepage");
    const std::vector<std::string> redirects = graph ? call.GetAll("--web-redirect-uris") : call.GetAll("--reply-urls");
    const bool multiTenant = graph ? call.Get("--sign-in-audience") == "AzureADMultipleOrgs"
                                   : call.Get("--available-to-other-tenants") == "true";
    if (graph && call.Has("--sign-in-audience")) {
        const std::string audience = call.Get("--sign-in-audience");
        if (audience != "AzureADMyOrg" && audience != "AzureADMultipleOrgs" &&
            audience != "AzureADandPersonalMicrosoftAccount" && audience != "PersonalMicrosoftAccount") {
            return Call::Fail(fmt::format("argument --sign-in-audience: invalid choice: '{}'", audience),
                              ArgumentErrorExit);
        }
    }
    // Azure AD allows two applications of one display name: a second create makes a second one.
    json app = {{"id", call.State().NewId()},
                {"appId", call.State().NewId()},
                {"displayName", call.Get("--display-name")},
                {"homepage", home},
                {"redirectUris", redirects},
                {"multiTenant", multiTenant}};
    call.Doc()["applications"].push_back(app);
    return call.Emit(presentApp(call, app));
}

std::vector<json> matchingByName(Call& call, const char* list, const std::string& displayName) {
    std::vector<json> out;
    for (const auto& element : call.Doc()[list]) {
        if (displayName.empty() || element["displayName"] == displayName) out.push_back(element);
    }
    return out;
}

int appList(Call& call) {
    json out = json::array();
    for (const auto& app : matchingByName(call, "applications", call.Get("--display-name"))) {
        out.push_back(presentApp(call, app));
    }
    return call.Emit(out);
}

json* appByAnyId(Call& call, const std::string& id) {
    if (json* app = findBy(call.Doc()["applications"], "id", id)) return app;
    return findBy(call.Doc()["applications"], "appId", id);
}

int appUpdate(Call& call) {
    json* app = appByAnyId(call, call.Get("--id"));
    if (app == nullptr) {
        return Call::Fail(fmt::format("Resource '{}' does not exist or one of its queried reference-property objects "
                                      "are not present.",
                                      call.Get("--id")));
    }
    if (call.Has("--homepage")) (*app)["homepage"] = call.Get("--homepage");
    if (call.Has("--web-home-page-url")) (*app)["homepage"] = call.Get("--web-home-page-url");
    if (call.Has("--reply-urls")) (*app)["redirectUris"] = call.GetAll("--reply-urls");
    if (call.Has("--web-redirect-uris")) (*app)["redirectUris"] = call.GetAll("--web-redirect-uris");
    return 0;  // az prints nothing on a successful update
}

int spCreate(Call& call) {
    json* app = appByAnyId(call, call.Get("--id"));
    if (app == nullptr) {
        return Call::Fail(fmt::format("Resource '{}' does not exist or one of its queried reference-property objects "
                                      "are not present.",
                                      call.Get("--id")));
    }
    if (findBy(call.Doc()["servicePrincipals"], "appId", (*app)["appId"].get<std::string>()) != nullptr) {
        return Call::Fail("Another object with the same value for property servicePrincipalNames already exists.");
    }
    json sp = {{"id", call.State().NewId()},
               {"appId", (*app)["appId"]},
               {"displayName", (*app)["displayName"]},
               {"servicePrincipalNames", json::array({(*app)["appId"]})},
               {"tags", json::array()}};
    call.Doc()["servicePrincipals"].push_back(sp);
    return call.Emit(presentSp(call, sp));
}

int spList(Call& call) {
    json out = json::array();
    for (const auto& sp : matchingByName(call, "servicePrincipals", call.Get("--display-name"))) {
        out.push_back(presentSp(call, sp));
    }
    return call.Emit(out);
}

int spUpdate(Call& call) {
    json* sp = findBy(call.Doc()["servicePrincipals"], "id", call.Get("--id"));
    if (sp == nullptr) sp = findBy(call.Doc()["servicePrincipals"], "appId", call.Get("--id"));
    if (sp == nullptr) {
        return Call::Fail(fmt::format("Resource '{}' does not exist or one of its queried reference-property objects "
                                      "are not present.",
                                      call.Get("--id")));
    }
    const auto add = call.GetAll("--add");
    if (add.size() != 2 || add[0] != "tags") {
        return Call::Fail(fmt::format("Couldn't find '{}' in ''. Available options: ['tags']", add.empty() ? "" : add[0]));
    }
    (*sp)["tags"].push_back(add[1]);
    return call.Emit(presentSp(call, *sp));
}

// `az rest` on a service principal of Microsoft Graph v1.0: the tags are read and replaced.
int rest(Call& call) {
    const std::string method = call.Get("--method");
    const std::string url = call.Get("--url");
    const std::string marker = "/v1.0/servicePrincipals/";
    const auto at = url.find(marker);
    if (at == std::string::npos || (call.Has("--resource") && !url.starts_with(call.Get("--resource")))) {
        return Call::Fail(fmt::format("Not Found({{\"error\":{{\"code\":\"Request_ResourceNotFound\",\"message\":"
                                      "\"the sandbox serves no {}\"}}}})",
                                      url));
    }
    const std::string id = url.substr(at + marker.size());
    json* sp = findBy(call.Doc()["servicePrincipals"], "id", id);
    if (sp == nullptr) {
        return Call::Fail(fmt::format("Not Found({{\"error\":{{\"code\":\"Request_ResourceNotFound\",\"message\":"
                                      "\"Resource '{}' does not exist or one of its queried reference-property "
                                      "objects are not present.\"}}}})",
                                      id));
    }
    if (method == "GET" || method == "get") {
        json body = {{"id", (*sp)["id"]}, {"appId", (*sp)["appId"]}, {"displayName", (*sp)["displayName"]},
                     {"servicePrincipalNames", (*sp)["servicePrincipalNames"]}, {"tags", (*sp)["tags"]}};
        return call.Emit(body);
    }
    if (method == "PATCH" || method == "patch") {
        json body = json::parse(call.Get("--body"), nullptr, false);
        if (body.is_discarded() || !body.is_object()) {
            return Call::Fail("Bad Request({\"error\":{\"code\":\"BadRequest\",\"message\":\"Unable to read JSON "
                              "request payload.\"}})");
        }
        if (body.contains("tags")) {
            if (!body["tags"].is_array()) {
                return Call::Fail("Bad Request({\"error\":{\"code\":\"BadRequest\",\"message\":\"Invalid value for "
                                  "tags.\"}})");
            }
            (*sp)["tags"] = body["tags"];
        }
        return 0;  // 204: az rest prints nothing
    }
    return Call::Fail(fmt::format("the sandbox answers GET and PATCH only, not {}", method));
}

// ---- groups and users ----

int groupCreate(Call& call) {
    json group = {{"id", call.State().NewId()},
                  {"displayName", call.Get("--display-name")},
                  {"mailNickname", call.Get("--mail-nickname")},
                  {"members", json::array()}};
    call.Doc()["groups"].push_back(group);
    return call.Emit(presentGroup(call, group));
}

json* userByAnyId(Call& call, const std::string& id) {
    if (json* user = findBy(call.Doc()["users"], "userPrincipalName", id)) return user;
    return findBy(call.Doc()["users"], "id", id);
}

int userList(Call& call) {
    json out = json::array();
    for (const auto& user : call.Doc()["users"]) {
        if (!call.Has("--upn") || user["userPrincipalName"] == call.Get("--upn")) out.push_back(presentUser(call, user));
    }
    return call.Emit(out);
}

int userShow(Call& call) {
    json* user = userByAnyId(call, call.Get("--id"));
    if (user == nullptr) {
        return Call::Fail(fmt::format("Resource '{}' does not exist or one of its queried reference-property objects "
                                      "are not present.",
                                      call.Get("--id")));
    }
    return call.Emit(presentUser(call, *user));
}

int groupMemberAdd(Call& call) {
    const std::string wanted = call.Get("--group");
    std::vector<json*> groups;
    for (auto& group : call.Doc()["groups"]) {
        if (group["id"] == wanted || group["displayName"] == wanted) groups.push_back(&group);
    }
    if (groups.empty()) return Call::Fail(fmt::format("No group matches the name of '{}'", wanted));
    if (groups.size() > 1) {
        return Call::Fail(fmt::format("More than one group match the name of '{}'. Please use the object id", wanted));
    }
    const std::string member = call.Get("--member-id");
    if (findBy(call.Doc()["users"], "id", member) == nullptr) {
        return Call::Fail(fmt::format("Resource '{}' does not exist or one of its queried reference-property objects "
                                      "are not present.",
                                      member));
    }
    json& members = (*groups.front())["members"];
    if (std::find(members.begin(), members.end(), member) != members.end()) {
        return Call::Fail("One or more added object references already exist for the following modified properties: "
                          "'members'.");
    }
    members.push_back(member);
    return 0;
}

// ---- resource groups, deployments, resources ----

int resourceGroupList(Call& call) {
    json out = json::array();
    for (const auto& group : call.Doc()["resourceGroups"]) out.push_back(group);
    return call.Emit(out);
}

int resourceGroupCreate(Call& call) {
    const std::string name = call.Get("--name");
    json group = {{"id", resourceGroupId(name)},
                  {"location", call.Get("--location")},
                  {"managedBy", nullptr},
                  {"name", name},
                  {"properties", {{"provisioningState", "Succeeded"}}},
                  {"tags", nullptr},
                  {"type", "Microsoft.Resources/resourceGroups"}};
    if (json* existing = findBy(call.Doc()["resourceGroups"], "name", name)) {
        return call.Emit(*existing);  // creating an existing group answers it unchanged
    }
    call.Doc()["resourceGroups"].push_back(group);
    return call.Emit(group);
}

// The deployment name az gives a template file: its base name without the last extension.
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

int deploymentCreate(Call& call) {
    const std::string group = call.Get("--resource-group");
    if (findBy(call.Doc()["resourceGroups"], "name", group) == nullptr) {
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
                       {"runningPolls", std::stoi(envOr("QUENDA_SANDBOX_RUNNING_POLLS", "3"))},
                       {"outcome", envOr("QUENDA_SANDBOX_DEPLOYMENT", "") == "fail" ? "Failed" : "Succeeded"},
                       {"provisioningState", "Running"},
                       {"timestamp", nowText()}};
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
    return call.Emit({{"name", name}, {"properties", {{"provisioningState", deployment["outcome"]}}}});
}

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

// What a succeeded deployment leaves in the tenant: the managed domain and its administrators' group.
void completeDeployment(Call& call, json& deployment) {
    const std::string group = deployment["resourceGroup"];
    const std::string domain = deployment["domainName"];
    const std::string id = domainServicesId(group, domain);
    if (findBy(call.Doc()["resources"], "id", id) == nullptr) {
        call.Doc()["resources"].push_back(
            {{"id", id},
             {"name", domain},
             {"type", DomainServicesType},
             {"resourceGroup", group},
             {"location", deployment["location"]},
             {"properties",
              {{"domainName", domain},
               {"provisioningState", "Succeeded"},
               {"ldapsSettings",
                {{"ldaps", "Enabled"},
                 {"externalAccess", "Enabled"},
                 {"externalAccessIpAddress", envOr("QUENDA_SANDBOX_LDAPS_ADDRESS", "20.50.0.4")}}}}}});
    }
    if (findBy(call.Doc()["groups"], "displayName", DcAdminsGroup) == nullptr) {
        call.Doc()["groups"].push_back({{"id", call.State().NewId()},
                                        {"displayName", DcAdminsGroup},
                                        {"mailNickname", "AADDCAdministrators"},
                                        {"members", json::array()}});
    }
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

int deploymentOperationList(Call& call) {
    json* deployment = deploymentOf(call);
    if (deployment == nullptr) {
        return Call::Fail(fmt::format("(DeploymentNotFound) Deployment '{}' could not be found.", call.Get("--name")),
                          ResourceErrorExit);
    }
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

int deploymentShow(Call& call) {
    json* deployment = deploymentOf(call);
    if (deployment == nullptr) {
        return Call::Fail(fmt::format("(DeploymentNotFound) Deployment '{}' could not be found.", call.Get("--name")),
                          ResourceErrorExit);
    }
    const std::string name = (*deployment)["name"];
    json error = nullptr;
    if ((*deployment)["provisioningState"] == "Failed") {
        // The operation's status message is itself JSON, escaped into one string, as Azure answers it.
        const std::string inner =
            "{\r\n  \"status\": \"Failed\",\r\n  \"error\": {\r\n    \"code\": \"ResourceDeploymentFailure\",\r\n"
            "    \"message\": \"The resource operation completed with terminal provisioning state 'Failed'.\",\r\n"
            "    \"details\": [\r\n      {\r\n        \"code\": \"SandboxDeploymentFailed\",\r\n"
            "        \"message\": \"The sandbox was asked to fail this deployment (QUENDA_SANDBOX_DEPLOYMENT=fail).\""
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

int resourceList(Call& call) {
    json out = json::array();
    for (const auto& resource : call.Doc()["resources"]) {
        if (call.Has("--resource-group") && resource["resourceGroup"] != call.Get("--resource-group")) continue;
        if (call.Has("--resource-type") && resource["type"] != call.Get("--resource-type")) continue;
        if (call.Has("--name") && resource["name"] != call.Get("--name")) continue;
        out.push_back(resource);
    }
    return call.Emit(out);
}

int resourceShow(Call& call) {
    const auto ids = call.GetAll("--ids");
    json* resource = ids.size() == 1 ? findBy(call.Doc()["resources"], "id", ids.front()) : nullptr;
    if (resource == nullptr) {
        return Call::Fail(fmt::format("(ResourceNotFound) The Resource '{}' was not found.", joined(ids)),
                          ResourceErrorExit);
    }
    return call.Emit(*resource);
}

// ---- the sandbox's own commands ----

int sandboxShow(Call& call, const std::string& dir);

const std::vector<std::string> RowNames = {
    "sign-in", "sign-out", "account-show", "graph-token", "app-create", "app-id-lookup", "app-update",
    "sp-create", "sp-id-lookup", "first-sp-id-lookup", "sp-scim-id-lookup", "sp-tag-add", "sp-tag-read",
    "sp-tag-write", "group-create", "user-id-lookup", "group-member-add", "user-display-name-lookup",
    "rg-list", "rg-create", "deployment-create", "deployment-operation-list", "deployment-show",
    "domain-services-id-lookup", "secure-ldap-address-lookup",
};

Command makeCommand(std::vector<std::string> words, std::string row, std::vector<FlagSpec> flags,
                    std::vector<std::string> required, Handler handler, bool needsAccount = true,
                    bool changesTenant = false) {
    Command command;
    command.words = std::move(words);
    command.row = std::move(row);
    command.flags = std::move(flags);
    command.required = std::move(required);
    command.handler = std::move(handler);
    command.needsAccount = needsAccount;
    command.changesTenant = changesTenant;
    return command;
}

std::vector<Command> commands() {
    const std::vector<FlagSpec> deploymentFlags = {{"--resource-group", "-g", 1}, {"--name", "-n", 1}};
    std::vector<Command> list;
    auto add = [&](Command command) { list.push_back(std::move(command)); };
    add(makeCommand({"login"}, "sign-in",
                    {{"--username", "-u", 1}, {"--password", "-p", 1}, {"--tenant", "-t", 1},
                     {"--allow-no-subscriptions", "", 0}},
                    {"--username", "--password"}, login, false, true));
    add(makeCommand({"logout"}, "sign-out", {{"--username", "", 1}}, {}, logout, false, true));
    add(makeCommand({"account", "show"}, "account-show", {}, {}, accountShow));
    add(makeCommand({"account", "get-access-token"}, "graph-token", {{"--resource", "", 1}, {"--scope", "", -1}}, {},
                    accessToken));
    Command appCreateCommand = makeCommand(
        {"ad", "app", "create"}, "app-create",
        {{"--display-name", "", 1}, {"--available-to-other-tenants", "", 1}, {"--homepage", "", 1},
         {"--reply-urls", "", -1}, {"--sign-in-audience", "", 1}, {"--web-home-page-url", "", 1},
         {"--web-redirect-uris", "", -1}},
        {"--display-name"}, appCreate, true, true);
    appCreateCommand.classicOnly = {"--available-to-other-tenants", "--homepage", "--reply-urls"};
    appCreateCommand.graphOnly = {"--sign-in-audience", "--web-home-page-url", "--web-redirect-uris"};
    add(appCreateCommand);
    add(makeCommand({"ad", "app", "list"}, "app-id-lookup", {{"--display-name", "", 1}}, {}, appList));
    Command appUpdateCommand = makeCommand({"ad", "app", "update"}, "app-update",
                                           {{"--id", "", 1}, {"--homepage", "", 1}, {"--reply-urls", "", -1},
                                            {"--web-home-page-url", "", 1}, {"--web-redirect-uris", "", -1}},
                                           {"--id"}, appUpdate, true, true);
    appUpdateCommand.classicOnly = {"--homepage", "--reply-urls"};
    appUpdateCommand.graphOnly = {"--web-home-page-url", "--web-redirect-uris"};
    add(appUpdateCommand);
    add(makeCommand({"ad", "sp", "create"}, "sp-create", {{"--id", "", 1}}, {"--id"}, spCreate, true, true));
    add(makeCommand({"ad", "sp", "list"}, "sp-id-lookup", {{"--display-name", "", 1}}, {}, spList));
    // Releases from 2.38 on have no generic --add on `ad sp update`.
    Command spUpdateCommand = makeCommand({"ad", "sp", "update"}, "sp-tag-add", {{"--id", "", 1}, {"--add", "", -1}},
                                          {"--id", "--add"}, spUpdate, true, true);
    spUpdateCommand.classicOnly = {"--add"};
    add(spUpdateCommand);
    add(makeCommand({"rest"}, "sp-tag-read",
                    {{"--method", "-m", 1}, {"--url", "-u", 1}, {"--resource", "", 1}, {"--headers", "", -1},
                     {"--body", "-b", 1}},
                    {"--url"}, rest, true, true));
    add(makeCommand({"ad", "group", "create"}, "group-create", {{"--display-name", "", 1}, {"--mail-nickname", "", 1}},
                    {"--display-name", "--mail-nickname"}, groupCreate, true, true));
    add(makeCommand({"ad", "group", "member", "add"}, "group-member-add", {{"--group", "-g", 1}, {"--member-id", "", 1}},
                    {"--group", "--member-id"}, groupMemberAdd, true, true));
    add(makeCommand({"ad", "user", "list"}, "user-id-lookup", {{"--upn", "", 1}, {"--display-name", "", 1}}, {},
                    userList));
    add(makeCommand({"ad", "user", "show"}, "user-display-name-lookup", {{"--id", "", 1}}, {"--id"}, userShow));
    add(makeCommand({"group", "list"}, "rg-list", {}, {}, resourceGroupList));
    add(makeCommand({"group", "create"}, "rg-create", {{"--location", "-l", 1}, {"--name", "-n", 1}},
                    {"--location", "--name"}, resourceGroupCreate, true, true));
    const std::vector<FlagSpec> createFlags = {{"--resource-group", "-g", 1}, {"--template-file", "-f", 1},
                                               {"--parameters", "-p", -1},    {"--no-wait", "", 0},
                                               {"--name", "-n", 1}};
    for (bool deprecated : {true, false}) {
        auto words = [&](std::vector<std::string> classic, std::vector<std::string> current) {
            return deprecated ? classic : current;
        };
        Command create = makeCommand(words({"group", "deployment", "create"}, {"deployment", "group", "create"}),
                                     "deployment-create", createFlags, {"--resource-group", "--template-file"},
                                     deploymentCreate, true, true);
        Command operations = makeCommand(
            words({"group", "deployment", "operation", "list"}, {"deployment", "operation", "group", "list"}),
            "deployment-operation-list", deploymentFlags, {"--resource-group", "--name"}, deploymentOperationList, true,
            true);
        Command show = makeCommand(words({"group", "deployment", "show"}, {"deployment", "group", "show"}),
                                   "deployment-show", deploymentFlags, {"--resource-group", "--name"}, deploymentShow);
        for (Command* command : {&create, &operations, &show}) {
            command->deprecatedGroup = deprecated;
            add(std::move(*command));
        }
    }
    add(makeCommand({"resource", "list"}, "domain-services-id-lookup",
                    {{"--resource-group", "-g", 1}, {"--resource-type", "", 1}, {"--name", "-n", 1}}, {},
                    resourceList));
    add(makeCommand({"resource", "show"}, "secure-ldap-address-lookup", {{"--ids", "", -1}}, {"--ids"}, resourceShow));
    return list;
}

// The row a call stands for, where one command serves several rows.
std::string rowOf(const Command& command, const Parsed& parsed) {
    auto option = [&](const char* name) {
        auto it = parsed.options.find(name);
        return it == parsed.options.end() || it->second.empty() ? std::string() : it->second.front();
    };
    if (command.row == "sp-id-lookup") {
        const std::string query = option("--query");
        if (query.find("servicePrincipalNames") != std::string::npos) return "sp-scim-id-lookup";
        if (query.starts_with("[0]")) return "first-sp-id-lookup";
    }
    if (command.row == "sp-tag-read" && option("--method") != "GET" && option("--method") != "get") return "sp-tag-write";
    return command.row;
}

std::string readOptional(const std::string& path) {
    auto text = ReadFileText(path);
    return text ? *text : std::string();
}

int sandboxShow(Call& call, const std::string& dir) {
    json& doc = call.Doc();
    std::cout << "Azure (simulated tenant in " << dir << ")\n";
    std::cout << "  signed in: " << (doc["account"].is_null() ? "nobody" : doc["account"]["user"].get<std::string>())
              << "\n";
    for (const auto& app : doc["applications"]) {
        std::cout << "  application '" << app["displayName"].get<std::string>() << "' appId " << app["appId"].get<std::string>()
                  << ", home page " << app["homepage"].get<std::string>() << "\n";
    }
    for (const auto& sp : doc["servicePrincipals"]) {
        std::cout << "  service principal '" << sp["displayName"].get<std::string>() << "' " << sp["id"].get<std::string>()
                  << ", tags " << sp["tags"].dump() << "\n";
    }
    for (const auto& group : doc["groups"]) {
        std::vector<std::string> members;
        for (const auto& id : group["members"]) {
            json* user = findBy(doc["users"], "id", id.get<std::string>());
            members.push_back(user ? (*user)["userPrincipalName"].get<std::string>() : id.get<std::string>());
        }
        std::cout << "  group '" << group["displayName"].get<std::string>() << "'"
                  << (members.empty() ? std::string() : " members: " + joined(members, ", ")) << "\n";
    }
    for (const auto& group : doc["resourceGroups"]) {
        std::cout << "  resource group '" << group["name"].get<std::string>() << "' in "
                  << group["location"].get<std::string>() << "\n";
    }
    for (const auto& deployment : doc["deployments"]) {
        std::cout << "  deployment '" << deployment["name"].get<std::string>() << "' in '"
                  << deployment["resourceGroup"].get<std::string>() << "': "
                  << deployment["provisioningState"].get<std::string>() << " after " << deployment["polls"].get<int>()
                  << " polls\n";
    }
    for (const auto& resource : doc["resources"]) {
        std::cout << "  " << resource["type"].get<std::string>() << " '" << resource["name"].get<std::string>()
                  << "', secure LDAP at "
                  << resource["properties"]["ldapsSettings"]["externalAccessIpAddress"].get<std::string>() << "\n";
    }
    const json server = json::parse(readOptional(dir + "/vrx.json"), nullptr, false);
    if (server.is_object()) {
        std::cout << "Management server (simulated)\n";
        for (const auto& [kind, label] :
             std::vector<std::pair<std::string, std::string>>{{"active_directory_server", "Active Directory server"},
                                                              {"external_ldap_user_domain", "external LDAP user domain"},
                                                              {"admin_user", "administrator"}}) {
            for (const auto& element : server.value(kind, json::array())) {
                std::cout << "  " << label << " '" << element.value("name", "") << "'\n";
                for (const auto& [member, value] : element.items()) {
                    if (member == "name" || member == "key" || value.is_null() || value == "" || value == json::array()) {
                        continue;
                    }
                    std::cout << "      " << member << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                              << "\n";
                }
            }
        }
        for (const auto& job : server.value("synchronization_jobs", json::array())) {
            std::cout << "  Graph synchronization job " << job.value("id", "") << " on service principal "
                      << job.value("servicePrincipal", "") << (job.value("schema", false) ? ", schema uploaded" : "")
                      << "\n";
        }
    }
    return 0;
}

}  // namespace

int RunStatefulAz(const std::vector<std::string>& args) {
    const std::string dir = envOr("QUENDA_SANDBOX_DIR", "");
    if (!args.empty() && (args[0] == "version" || args[0] == "--version")) {
        const char* release = dialectFromEnvironment() == Dialect::Classic ? "2.36.0" : "2.61.0";
        std::cout << json{{"azure-cli", release}, {"azure-cli-core", release}, {"extensions", json::object()}}.dump(2)
                  << "\n";
        return 0;
    }
    if (args.size() >= 2 && args[0] == "sandbox" && args[1] == "rows") {
        for (const auto& row : RowNames) std::cout << row << "\n";
        return 0;
    }

    const auto all = commands();
    const Command* command = nullptr;
    for (const auto& candidate : all) {
        if (args.size() >= candidate.words.size() && std::equal(candidate.words.begin(), candidate.words.end(), args.begin()) &&
            (command == nullptr || candidate.words.size() > command->words.size())) {
            command = &candidate;
        }
    }
    const bool show = args.size() >= 2 && args[0] == "sandbox" && args[1] == "show";
    if (command == nullptr && !show) {
        std::cerr << "ERROR: '" << (args.empty() ? std::string() : joined(args))
                  << "' is misspelled or not recognized by the system.\n";
        return ArgumentErrorExit;
    }

    const Dialect dialect = dialectFromEnvironment();
    Parsed parsed;
    if (command != nullptr) {
        parsed = *parseFlags(args, command->words.size(), *command);
        const auto& refused = dialect == Dialect::Classic ? command->graphOnly
                              : dialect == Dialect::Graph ? command->classicOnly
                                                          : std::vector<std::string>{};
        for (const auto& flag : refused) {
            if (parsed.options.contains(flag)) parsed.unrecognized.push_back(flag);
        }
        if (!parsed.unrecognized.empty()) {
            std::cerr << "ERROR: unrecognized arguments: " << joined(parsed.unrecognized) << "\n";
            return ArgumentErrorExit;
        }
        for (const auto& flag : command->required) {
            if (!parsed.options.contains(flag)) {
                std::cerr << "ERROR: the following arguments are required: " << flag << "\n";
                return ArgumentErrorExit;
            }
        }
        if (command->deprecatedGroup) {
            std::cerr << "WARNING: This command group 'group deployment' is deprecated and will be removed in a future "
                         "release. Use 'deployment group' instead.\n";
        }
    }

    if (dir.empty() || ::access(dir.c_str(), W_OK) != 0) {
        std::cerr << "ERROR: the sandbox directory QUENDA_SANDBOX_DIR='" << dir << "' is not a writable directory\n";
        return 1;
    }
    auto state = TenantState::Open(dir);
    if (!state) {
        std::cerr << "ERROR: the sandbox cannot read its tenant: " << state.error().Text() << "\n";
        return 1;
    }
    const std::string row = command != nullptr ? rowOf(*command, parsed) : std::string();
    Call call(*state, dialect, std::move(parsed));
    if (show) return sandboxShow(call, dir);

    if (rowFailsOnDemand(row)) {
        return Call::Fail(fmt::format("(SandboxFailure) the sandbox was asked to fail the row '{}' "
                                      "(QUENDA_SANDBOX_FAIL)",
                                      row));
    }
    if (command->needsAccount && state->Doc()["account"].is_null()) {
        std::cerr << "Please run 'az login' to setup account.\n";
        return 1;
    }
    const int status = command->handler(call);
    if (status == 0 && command->changesTenant) {
        if (auto saved = state->Save(); !saved) {
            std::cerr << "ERROR: the sandbox cannot save its tenant: " << saved.error().Text() << "\n";
            return 1;
        }
    }
    return status;
}

}  // namespace quenda::sandbox
