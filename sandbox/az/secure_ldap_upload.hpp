#pragma once
// `az rest --method patch --url <managed domain id>?api-version=... --body @-`: a new secure-LDAP
// certificate for the managed domain, as ARM's DomainServices_Update takes it (azure-rest-api-specs:
// Microsoft.AAD stable/2022-12-01 domainservices.json, examples/UpdateDomainService.json). A URL
// without a host is an ARM resource id, as az rest reads it (azure-cli core/util.py
// send_raw_request). An upload taken is answered with the domain as its update begins; ARM's
// refusals come back as az rest prints them: the status, then ARM's JSON body in parentheses.
// A certificate Azure cannot use is refused at once or, steered, as its update ends; a PATCH
// during an update is refused with 409 when steered (sandbox_settings.hpp).

#include "az/call.hpp"

#include <string>

namespace quenda::sandbox {

// Whether az rest would send the URL to a managed domain through ARM.
[[nodiscard]] bool IsManagedDomainUrl(const std::string& url);

[[nodiscard]] int PatchManagedDomain(Call& call);

}  // namespace quenda::sandbox
