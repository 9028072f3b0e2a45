#pragma once
// `az rest`: the Microsoft Graph v1.0 requests quenda sends through az, for what `az ad` of the
// current releases does not do: a service principal's tags, read and replaced, and an
// application made from Microsoft's non-gallery application template (with its service
// principal), the kind whose provisioning takes a custom SCIM job. Graph's errors come back as
// az prints them: the status, then Graph's JSON body in parentheses.

#include "az/call.hpp"

namespace quenda::sandbox {

[[nodiscard]] int Rest(Call& call);

}  // namespace quenda::sandbox
