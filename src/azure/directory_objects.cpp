#include "azure/directory_objects.hpp"

#include "azure/az_commands.hpp"
#include "azure/azure_cli.hpp"
#include "azure/execute_cmd.hpp"
#include "core/config_store.hpp"
#include "core/pause.hpp"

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

}  // namespace

Result<void> AzureCLI::CreateApp(const std::string& appDisplayName) {
    const std::string url = ConfigStoreInstance().GetString("app.url");
    TRY(ExecuteCmd(AppCreateArgs(appDisplayName, url)));
    return {};
}

Result<void> AzureCLI::CreateSP(const std::string& appDisplayName) {
    const std::string appId = joinedIds(TRY(ExecuteCmd(AppIdLookupArgs(appDisplayName, TsvOption::Short))));
    TRY(ExecuteCmd(ServicePrincipalCreateArgs(appId)));
    const std::string spId = joinedIds(TRY(ExecuteCmd(ServicePrincipalIdLookupArgs(appDisplayName))));
    TRY(ExecuteCmd(ServicePrincipalTagAddArgs(spId, IntegratedAppTag)));
    return {};
}

Result<std::string> GetSpId(const std::string& appName) {
    return TrimBlankSpace(TRY(ExecuteCmd(FirstServicePrincipalIdLookupArgs(appName))));
}

Result<std::string> GetSpScimId(const std::string& appName) {
    return TrimBlankSpace(TRY(ExecuteCmd(ServicePrincipalScimIdLookupArgs(appName))));
}

Result<void> AddSpTag(const std::string& appName, const std::string& tag) {
    const std::string spId = TRY(GetSpId(appName));
    TRY(ExecuteCmd(ServicePrincipalTagAddArgs(spId, tag)));
    return {};
}

Result<void> UpdateApp(const std::string& appName, const std::vector<std::string>& args) {
    // Trimmed only: line breaks between several ids stay, unlike in CreateSP.
    const std::string appId = TrimBlankSpace(TRY(ExecuteCmd(AppIdLookupArgs(appName, TsvOption::Long))));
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
    const std::string userId = TrimBlankSpace(TRY(ExecuteCmd(UserIdLookupArgs(userEmail))));
    TRY(ExecuteCmd(GroupMemberAddArgs(groupName, userId)));
    return {};
}

}  // namespace quenda
