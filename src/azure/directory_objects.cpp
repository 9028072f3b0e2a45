#include "azure/directory_objects.hpp"

#include "azure/az_commands.hpp"
#include "azure/azure_cli.hpp"
#include "azure/az_settings.hpp"
#include "azure/execute_cmd.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "core/pause.hpp"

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
    TRY(ExecuteCmd(AppCreateArgs(dialect, appDisplayName, url)));
    return {};
}

Result<void> AzureCLI::CreateSP(const std::string& appDisplayName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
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
    return TrimBlankSpace(TRY(ExecuteCmd(ServicePrincipalScimIdLookupArgs(appName))));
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

Result<void> AddMemberToGroup(const std::string& groupName, const std::string& userEmail) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const std::string userId = TrimBlankSpace(TRY(ExecuteCmd(UserIdLookupArgs(dialect, userEmail))));
    TRY(ExecuteCmd(GroupMemberAddArgs(groupName, userId)));
    return {};
}

}  // namespace quenda
