#include "azure/directory_objects.hpp"

#include "azure/az_commands.hpp"
#include "azure/azure_cli.hpp"
#include "azure/az_settings.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/tsv_lines.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "core/main_logger.hpp"
#include "core/pause.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace quenda {

namespace {

constexpr std::chrono::seconds GroupSettlePause{3};

// Ids of a list lookup, with the line feeds between several matches removed, so two ids
// printed on two lines become one text; az answers one id when the name is unique.
std::string joinedIds(std::string output) {
    std::erase(output, '\n');
    return TrimBlankSpace(output);
}

// Display names are not unique in Azure AD: two objects of one name are a choice quenda
// cannot make for the administrator.
Result<std::optional<std::string>> theOneNamed(const std::string& output, const char* kind, const std::string& name) {
    std::vector<std::string> ids = TsvLines(output);
    if (ids.empty()) return std::nullopt;
    if (ids.size() > 1) {
        return Fail(fmt::format("{} {}s are named '{}' ({}): delete or rename all but one, then run quenda again",
                                ids.size(), kind, name, fmt::join(ids, ", ")));
    }
    return ids.front();
}

// The object id of the application Graph made, from its answer to the instantiation.
Result<std::string> instantiatedAppId(const std::string& output) {
    try {
        const nlohmann::json answer = nlohmann::json::parse(output);
        const std::string id = answer.at("application").at("id").get<std::string>();
        if (!id.empty()) return id;
    } catch (const nlohmann::json::exception&) {
    }
    return Fail("Microsoft Graph's answer to the application's instantiation names no application id: " +
                TrimBlankSpace(output));
}

// Current releases: an application of exactly that name is reused; else one is made from the
// application template for applications outside the gallery, since only those can be
// provisioned over SCIM. Either way the audience and the addresses are set as for a new one.
Result<void> createOrReuseApp(const std::string& appName, const std::string& url) {
    std::string appId;
    if (auto found = TRY(FindApplication(appName))) {
        MainLoggerInstance().Infof("The application '{}' exists already: it is used, not made again", appName);
        appId = *found;
    } else {
        const std::string graphBase = ConfigStoreInstance().GetString("GRAPH_BASE_ADDRESS");
        appId = TRY(instantiatedAppId(TRY(ExecuteCmd(AppInstantiateArgs(graphBase, appName)))));
    }
    std::vector<std::string> settings = {"--sign-in-audience", "AzureADMultipleOrgs"};
    for (auto& option : AppAddressOptions(AzDialect::Graph, url)) settings.push_back(std::move(option));
    TRY(ExecuteCmd(AppUpdateArgs(appId, settings)));
    return {};
}

// The tags `az rest` printed as a JSON list; null or nothing when the object has none.
Result<std::vector<std::string>> parseTags(const std::string& output) {
    if (TrimBlankSpace(output).empty()) return std::vector<std::string>{};
    try {
        const nlohmann::json tags = nlohmann::json::parse(output);
        if (tags.is_null()) return std::vector<std::string>{};
        return tags.get<std::vector<std::string>>();
    } catch (const nlohmann::json::exception&) {
        return Fail("the service principal's tags are not a list of texts: " + TrimBlankSpace(output));
    }
}

[[nodiscard]] std::string tagsBody(const std::vector<std::string>& tags) {
    std::string list = "[";
    for (const auto& tag : tags) {
        if (list.size() > 1) list += ',';
        list += JsonQuote(tag);
    }
    list += ']';
    return JsonObjectWriter().Raw("tags", list).Finish();
}

// Current releases cannot add a tag, so the list is read from Microsoft Graph and written back
// whole with the tag appended; a tag already there is left as it is rather than doubled.
Result<void> addTagThroughGraph(const std::string& spId, const std::string& tag) {
    // An empty id would address the whole collection of service principals.
    if (spId.empty()) return Fail("no service principal was found to tag with " + tag);
    const std::string graphBase = ConfigStoreInstance().GetString("GRAPH_BASE_ADDRESS");
    std::vector<std::string> tags = TRY(parseTags(TRY(ExecuteCmd(ServicePrincipalTagsReadArgs(graphBase, spId)))));
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return {};
    tags.push_back(tag);
    TRY(ExecuteCmd(ServicePrincipalTagsWriteArgs(graphBase, spId, tagsBody(tags))));
    return {};
}

Result<void> addTag(AzDialect dialect, const std::string& spId, const std::string& tag) {
    if (dialect == AzDialect::Graph) return addTagThroughGraph(spId, tag);
    TRY(ExecuteCmd(ServicePrincipalTagAddArgs(spId, tag)));
    return {};
}

}  // namespace

Result<void> AzureCLI::CreateApp(const std::string& appDisplayName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const std::string url = ConfigStoreInstance().GetString("app.url");
    if (dialect == AzDialect::Graph) return createOrReuseApp(appDisplayName, url);
    TRY(ExecuteCmd(AppCreateArgs(appDisplayName, url)));
    return {};
}

Result<void> AzureCLI::CreateSP(const std::string& appDisplayName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    if (dialect == AzDialect::Graph) {
        // An application made from a template comes with its service principal; a reused one
        // may have one already.
        const std::string lookup = TRY(ExecuteCmd(ServicePrincipalIdLookupArgs(dialect, appDisplayName)));
        if (auto spId = TRY(theOneNamed(lookup, "service principal", appDisplayName))) {
            return addTag(dialect, *spId, IntegratedAppTag);
        }
    }
    const std::string appId = joinedIds(TRY(ExecuteCmd(AppIdLookupArgs(dialect, appDisplayName, TsvOption::Short))));
    TRY(ExecuteCmd(ServicePrincipalCreateArgs(appId)));
    const std::string spId = joinedIds(TRY(ExecuteCmd(ServicePrincipalIdLookupArgs(dialect, appDisplayName))));
    return addTag(dialect, spId, IntegratedAppTag);
}

Result<std::string> GetSpId(const std::string& appName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    return TrimBlankSpace(TRY(ExecuteCmd(FirstServicePrincipalIdLookupArgs(dialect, appName))));
}

Result<std::string> GetSpScimId(const std::string& appName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    return TrimBlankSpace(TRY(ExecuteCmd(ServicePrincipalScimIdLookupArgs(dialect, appName))));
}

Result<void> AddSpTag(const std::string& appName, const std::string& tag) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const std::string spId = TRY(GetSpId(appName));
    return addTag(dialect, spId, tag);
}

Result<void> UpdateApp(const std::string& appName, const std::vector<std::string>& args) {
    // Trimmed only: line breaks between several ids stay, unlike in CreateSP.
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const std::string appId = TrimBlankSpace(TRY(ExecuteCmd(AppIdLookupArgs(dialect, appName, TsvOption::Long))));
    TRY(ExecuteCmd(AppUpdateArgs(appId, args)));
    return {};
}

std::string MailNickname(const std::string& name) {
    std::string nickname = name;
    std::replace(nickname.begin(), nickname.end(), ' ', '.');
    return nickname;
}

Result<void> CreateGroup(const std::string& name) {
    Result<std::string> created = ExecuteCmd(GroupCreateArgs(name, MailNickname(name)));
    Pause(GroupSettlePause);
    if (!created) return std::unexpected(std::move(created).error());
    return {};
}

Result<std::optional<std::string>> FindGroup(const std::string& name, const ChildDeadline& deadline) {
    return theOneNamed(TRY(ExecuteCmdWithin(GroupIdLookupArgs(name), deadline)), "group", name);
}

Result<std::optional<std::string>> FindApplication(const std::string& name, const ChildDeadline& deadline) {
    return theOneNamed(TRY(ExecuteCmdWithin(AppIdLookupArgs(AzDialect::Graph, name, TsvOption::Short), deadline)),
                       "application", name);
}

Result<GroupOutcome> EnsureGroup(const std::string& name) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    if (dialect == AzDialect::Graph && TRY(FindGroup(name))) return GroupOutcome::Existed;
    TRY(CreateGroup(name));
    return GroupOutcome::Created;
}

Result<void> AddMemberToGroup(const std::string& groupName, const std::string& userEmail) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    // Current releases resolve a group's name by prefix and fail on two matches
    // (role/custom.py, _resolve_group): the group goes by its id.
    std::string group = groupName;
    if (dialect == AzDialect::Graph) {
        auto id = TRY(FindGroup(groupName));
        if (!id) return Fail(fmt::format("the group '{}' is not found in the tenant", groupName));
        group = *id;
    }
    const std::string userId = TrimBlankSpace(TRY(ExecuteCmd(UserIdLookupArgs(dialect, userEmail))));
    // A second run finds the member there already, which the add would refuse.
    if (dialect == AzDialect::Graph && TrimBlankSpace(TRY(ExecuteCmd(GroupMemberCheckArgs(group, userId)))) == "true") {
        return {};
    }
    TRY(ExecuteCmd(GroupMemberAddArgs(group, userId)));
    return {};
}

}  // namespace quenda
