#pragma once
// The time a new directory object takes to be seen: Microsoft Graph answers 404 for an
// application, service principal or group made moments ago, and leaves it out of lists, until it
// has replicated (hashicorp/terraform-provider-azuread issue 4 and PR 86; the 404's text as issue
// 1802 shows it). The sandbox counts reads in place of time: with QUENDA_SANDBOX_LAG_READS=n an
// object made is unseen by the first n calls that address it by id or would list it, each of
// which counts one (the count is kept in the tenant, so it spans calls and runs).

#include "az/call.hpp"

#include <nlohmann/json.hpp>

namespace quenda::sandbox {

// A new object: unseen for its first QUENDA_SANDBOX_LAG_READS reads (none by default).
void MarkNew(nlohmann::json& object);

// Whether this call must not see the object yet; a call it is hidden from counts one of its
// reads, and its tenant is saved whatever the call's end.
[[nodiscard]] bool StillUnseen(Call& call, nlohmann::json& object);

}  // namespace quenda::sandbox
