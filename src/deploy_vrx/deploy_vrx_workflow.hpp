#pragma once
// The deploy-vrx workflow: sign in to Azure and to the management server, create there an
// Active Directory server entry for the managed domain's secure-LDAP address and an external
// LDAP user domain bound to it (or use those an earlier run made, when they still are so), and
// sign out of both. Nothing is retried, changed or undone.

#include "base/error.hpp"
#include "core/early_end.hpp"

#include <string>
#include <string_view>

namespace quenda {

// "DC=<label>" for every "."-separated label of the domain, empty labels kept, joined by ",".
[[nodiscard]] std::string getBaseOn(std::string_view domainName);

// The secure-LDAP address az prints for the managed domain named DOMAIN_NAME in
// RESOURCE_GROUP, untrimmed. Its errors are the texts of the run's fatal line.
[[nodiscard]] Result<std::string> GetLDAPExternalIpAddress();
// The user's display name, trimmed of white space at both ends.
[[nodiscard]] Result<std::string> GetDisplayName(const std::string& userName);

// Each looks its entry up by DOMAIN_NAME through VrxInstance(), which must be signed in, and
// sends its record only when there is none; each writes its info line, "is been created" or
// "exists already ...: it is used as it is". An entry of the name that deploy-vrx would not
// have made so (the directory at another address; a user domain with another authentication or
// without that directory among its servers) fails, naming the difference. A creation answered
// other than 201 fails with the response body as the error's text.
[[nodiscard]] Result<> createAD();
[[nodiscard]] Result<> createExternalUser();

// Runs the workflow on the calling thread. The info lines and the Azure sign-out's error line
// go to the main logger as the run goes; the fatal line of an early end is returned. After
// SIGINT or SIGTERM the run ends with "interrupted", whatever the cut-short step reported.
[[nodiscard]] WorkflowEnd RunDeployVrx();

}  // namespace quenda
