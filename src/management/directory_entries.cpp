#include "management/directory_entries.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quenda {

std::vector<std::string> UserDomainDifferences(const vrx::ExternalLDAPUser& domain, const std::string& ldapServiceHref,
                                               const std::string& directoryHref) {
    std::vector<std::string> differences;
    if (domain.AuthMethod != ldapServiceHref) {
        differences.push_back(fmt::format("authenticates with {} rather than the LDAP Authentication service {}",
                                          domain.AuthMethod.empty() ? std::string("no service") : domain.AuthMethod,
                                          ldapServiceHref));
    }
    const std::vector<std::string> servers = domain.LdapServer.value_or(std::vector<std::string>{});
    if (std::find(servers.begin(), servers.end(), directoryHref) == servers.end()) {
        std::string listed;
        for (const std::string& server : servers) listed += (listed.empty() ? "" : ", ") + server;
        differences.push_back(fmt::format("is bound to {} rather than the active directory server {}",
                                          listed.empty() ? std::string("no server") : listed, directoryHref));
    }
    return differences;
}

std::string JoinedDifferences(const std::vector<std::string>& differences) {
    std::string joined;
    for (const std::string& difference : differences) joined += (joined.empty() ? "" : " and ") + difference;
    return joined;
}

}  // namespace quenda
