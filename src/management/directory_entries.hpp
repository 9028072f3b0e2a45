#pragma once
// Which entries of the management server are deploy-vrx's own: an external LDAP user domain
// that a run made for the Active Directory server entry of the domain's name. deploy-vrx uses
// such a domain as it is on a re-run and stops at any other; check says beforehand which it is.

#include "vrx/structs.hpp"

#include <string>
#include <vector>

namespace quenda {

// How the user domain differs from one made for the entry at directoryHref with the LDAP
// Authentication service at ldapServiceHref, each as a phrase that follows the domain's name
// ("is bound to ... rather than ..."); none when it is that run's own. It is when it uses that
// service and lists that entry among its servers: others there are the administrator's choice.
// References are compared as the server wrote them, byte for byte.
[[nodiscard]] std::vector<std::string> UserDomainDifferences(const vrx::ExternalLDAPUser& domain,
                                                             const std::string& ldapServiceHref,
                                                             const std::string& directoryHref);

// The phrases joined with " and ".
[[nodiscard]] std::string JoinedDifferences(const std::vector<std::string>& differences);

}  // namespace quenda
