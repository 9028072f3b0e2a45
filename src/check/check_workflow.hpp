#pragma once
// The `check` workflow: every check of the configuration, the tools and the tenant that can be
// made without changing anything, printed as one checklist on standard output.

#include "core/early_end.hpp"

namespace quenda {

// CHECK_OUTPUT chooses the form: "text" (aligned lines) or "json" (one document). Exit status 1
// when a check failed, with nothing more written; an interrupt ends it with the one
// "interrupted" line on standard error and no checklist.
[[nodiscard]] WorkflowEnd RunCheck();

}  // namespace quenda
