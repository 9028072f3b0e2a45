#pragma once
// The checks of the Azure tenant itself, through az's own session: what a first managed domain
// needs there, the administrator, and the objects a re-run would reuse.

#include "checklist/check_result.hpp"
#include "core/child_deadline.hpp"

#include <vector>

namespace quenda {

class ConfigStore;

// Graph dialect and session sign-in only (nothing otherwise: the az lines say why). Every
// look-up starts at once, each within bound; none changes anything.
[[nodiscard]] std::vector<CheckResult> RunTenantChecks(const ConfigStore& config, const ChildDeadline& bound);

}  // namespace quenda
