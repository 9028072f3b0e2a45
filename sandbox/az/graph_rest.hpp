#pragma once
// `az rest`: the Microsoft Graph v1.0 requests quenda sends through az, for what `az ad` of the
// current releases does not do: a service principal's tags, read and replaced, and an
// application made from Microsoft's non-gallery application template (with its service
// principal), the kind whose provisioning takes a custom SCIM job. Graph's errors come back as
// az prints them: the status, then Graph's JSON body in parentheses.

#include "az/call.hpp"

#include <string>

namespace quenda::sandbox {

// Through to the managed domain's PATCH (secure_ldap_upload.hpp) for an ARM resource id.
[[nodiscard]] int Rest(Call& call);

// An HTTP error as az rest prints it: "ERROR: <status>(<JSON body>)"; returns the exit status.
[[nodiscard]] int FailRest(const std::string& status, const std::string& code, const std::string& message);

}  // namespace quenda::sandbox
