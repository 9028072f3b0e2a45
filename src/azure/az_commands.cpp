#include "azure/az_commands.hpp"

namespace quenda {

namespace {

const char* tsvFlag(TsvOption option) { return option == TsvOption::Short ? "-o" : "--output"; }

}  // namespace

AzArgs SignInArgs(const std::string& loginName, const std::string& password) {
    return {"login", "-u", loginName, "-p", password};
}

AzArgs SignOutArgs() { return {"logout"}; }

AzArgs AppCreateArgs(const std::string& appName, const std::string& appUrl) {
    return {"ad",     "app",        "create",       "--display-name", appName, "--available-to-other-tenants",
            "true",   "--homepage", appUrl,         "--reply-urls",   appUrl};
}

AzArgs AppIdLookupArgs(const std::string& appName, TsvOption option) {
    return {"ad", "app", "list", "--display-name", appName, "--query", "[].objectId", tsvFlag(option), "tsv"};
}

AzArgs ServicePrincipalCreateArgs(const std::string& appId) { return {"ad", "sp", "create", "--id", appId}; }

AzArgs ServicePrincipalIdLookupArgs(const std::string& appName) {
    return {"ad", "sp", "list", "--display-name", appName, "--query", "[].objectId", "-o", "tsv"};
}

AzArgs FirstServicePrincipalIdLookupArgs(const std::string& appName) {
    return {"ad", "sp", "list", "--display-name", appName, "--query", "[0].objectId", "-o", "tsv"};
}

AzArgs ServicePrincipalScimIdLookupArgs(const std::string& appName) {
    return {"ad", "sp", "list", "--display-name", appName, "--query", "[0].servicePrincipalNames[0]", "-o", "tsv"};
}

AzArgs ServicePrincipalTagAddArgs(const std::string& servicePrincipalId, const std::string& tag) {
    return {"ad", "sp", "update", "--id", servicePrincipalId, "--add", "tags", tag};
}

AzArgs AppUpdateArgs(const std::string& appId, const std::vector<std::string>& extra) {
    AzArgs args{"ad", "app", "update", "--id", appId};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

AzArgs GroupCreateArgs(const std::string& displayName, const std::string& mailNickname) {
    return {"ad", "group", "create", "--display-name", displayName, "--mail-nickname", mailNickname};
}

AzArgs UserIdLookupArgs(const std::string& userPrincipalName) {
    return {"ad", "user", "list", "--upn", userPrincipalName, "--query", "[].objectId", "-o", "tsv"};
}

AzArgs GroupMemberAddArgs(const std::string& groupName, const std::string& userId) {
    return {"ad", "group", "member", "add", "-g", groupName, "--member-id", userId};
}

AzArgs UserDisplayNameLookupArgs(const std::string& loginName) {
    return {"ad", "user", "show", "--id", loginName, "--query", "displayName", "--output", "tsv"};
}

AzArgs GraphAccessTokenArgs(const std::string& graphBase) {
    return {"account", "get-access-token", "--resource", graphBase, "--query", "accessToken", "-o", "tsv"};
}

AzArgs ResourceGroupListArgs() { return {"group", "list", "--query", "[].name", "-o", "tsv"}; }

AzArgs ResourceGroupCreateArgs(const std::string& location, const std::string& resourceGroup) {
    return {"group", "create", "-l", location, "-n", resourceGroup};
}

AzArgs DeploymentCreateArgs(const std::string& resourceGroup, const std::string& templatePath,
                            const std::string& parametersPath) {
    return {"group",           "deployment",   "create",     "--resource-group", resourceGroup,
            "--template-file", templatePath,   "--parameters", parametersPath,   "--no-wait"};
}

AzArgs DeploymentOperationListArgs(const std::string& resourceGroup, const std::string& deploymentName) {
    return {"group", "deployment", "operation", "list", "--resource-group", resourceGroup, "--name", deploymentName};
}

AzArgs DeploymentShowArgs(const std::string& resourceGroup, const std::string& deploymentName) {
    return {"group", "deployment", "show", "--resource-group", resourceGroup, "--name", deploymentName};
}

AzArgs DomainServicesIdLookupArgs(const std::string& resourceGroup, const std::string& domainName) {
    return {"resource", "list",   "--resource-group", resourceGroup, "--resource-type", "Microsoft.AAD/domainServices",
            "--name",   domainName, "--query",        "[].id",       "--output",        "tsv"};
}

AzArgs SecureLdapAddressLookupArgs(const std::string& domainServicesId) {
    return {"resource", "show", "--ids", domainServicesId, "--query", "properties.ldapsSettings.externalAccessIpAddress",
            "--output", "tsv"};
}

std::string AzCommandLine(const AzArgs& args) {
    std::string line = AzProgram;
    for (const auto& arg : args) {
        line += ' ';
        line += arg;
    }
    return line;
}

}  // namespace quenda
