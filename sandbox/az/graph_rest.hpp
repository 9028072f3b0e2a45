#pragma once
// `az rest`: the Microsoft Graph v1.0 requests quenda sends through az, for what `az ad` of the
// current releases does not do: a service principal's tags, read and replaced, and an
// application made from Microsoft's non-gallery application template (with its service
// principal), the kind whose provisioning takes a custom SCIM job; and what the signed-in account
// may do (access_roles.hpp). Errors come back as az prints them: the status, then the JSON body
// in parentheses.

#include "az/call.hpp"

#include <string>

namespace quenda::sandbox {

// Through to the managed domain's PATCH (secure_ldap_upload.hpp) for an ARM resource id.
[[nodiscard]] int Rest(Call& call);

// --url as az sends it: {subscriptionId} in it stands for the current subscription's id.
[[nodiscard]] std::string RestUrl(const Call& call);

// An HTTP error as az rest prints it: "ERROR: <status>(<JSON body>)"; returns the exit status.
[[nodiscard]] int FailRest(const std::string& status, const std::string& code, const std::string& message);

}  // namespace quenda::sandbox
