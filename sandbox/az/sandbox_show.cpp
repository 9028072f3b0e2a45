#include "az/sandbox_show.hpp"

#include "state_files.hpp"

#include <fmt/format.h>

#include <iostream>
#include <utility>
#include <vector>

namespace quenda::sandbox {

using json = nlohmann::json;

namespace {

// The managed domain's secure-LDAP address and health, in whichever API version's shape it is.
std::string domainState(const json& properties) {
    const json replicaSets = properties.value("replicaSets", json::array());
    if (replicaSets.empty()) {
        return "secure LDAP at " + properties["ldapsSettings"].value("externalAccessIpAddress", std::string("none"));
    }
    const json& replicaSet = replicaSets[0];
    std::vector<std::string> alerts;
    for (const auto& alert : replicaSet.value("healthAlerts", json::array())) alerts.push_back(alert.value("id", ""));
    return fmt::format("secure LDAP at {}, service {}{}", replicaSet.value("externalAccessIpAddress", std::string("none")),
                       replicaSet.value("serviceStatus", std::string()),
                       alerts.empty() ? std::string() : fmt::format(", health alerts {}", fmt::join(alerts, ", ")));
}

}  // namespace

int SandboxShow(Call& call, const std::string& dir) {
    json& doc = call.Doc();
    std::cout << "Azure (simulated tenant in " << dir << ")\n";
    std::cout << "  signed in: " << (doc["account"].is_null() ? "nobody" : doc["account"]["user"].get<std::string>())
              << "\n";
    for (const auto& app : doc["applications"]) {
        // An application made from a template has no home page until one is set.
        std::cout << "  application '" << app["displayName"].get<std::string>() << "' appId " << app["appId"].get<std::string>()
                  << (app["homepage"].is_string() ? ", home page " + app["homepage"].get<std::string>() : ", no home page")
                  << (app.contains("applicationTemplateId")
                          ? ", made from template " + app["applicationTemplateId"].get<std::string>()
                          : std::string())
                  << "\n";
    }
    for (const auto& sp : doc["servicePrincipals"]) {
        std::cout << "  service principal '" << sp["displayName"].get<std::string>() << "' " << sp["id"].get<std::string>()
                  << ", tags " << sp["tags"].dump() << "\n";
    }
    for (const auto& group : doc["groups"]) {
        std::vector<std::string> members;
        for (const auto& id : group["members"]) {
            json* user = FindBy(doc["users"], "id", id.get<std::string>());
            members.push_back(user ? (*user)["userPrincipalName"].get<std::string>() : id.get<std::string>());
        }
        std::cout << "  group '" << group["displayName"].get<std::string>() << "'"
                  << (members.empty() ? std::string() : fmt::format(" members: {}", fmt::join(members, ", "))) << "\n";
    }
    for (const auto& [providerNamespace, state] : doc["providers"].items()) {
        std::cout << "  resource provider " << providerNamespace << ": " << state.get<std::string>() << "\n";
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
        std::cout << "  " << resource["type"].get<std::string>() << " '" << resource["name"].get<std::string>() << "', "
                  << domainState(resource["properties"]) << "\n";
    }
    const json server = ReadOtherSimulatorsFile(SandboxFile(dir, ManagementServerFileName));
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

}  // namespace quenda::sandbox
