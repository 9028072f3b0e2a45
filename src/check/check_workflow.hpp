#pragma once
// The `check` workflow: every check of the configuration, the tools and the tenant that can be
// made without changing anything, printed as one checklist on standard output.

#include "core/early_end.hpp"

namespace quenda {

// CHECK_OUTPUT chooses the form: "text" (aligned lines) or "json" (one document). Exit status 1
// when a check failed, with nothing more written; an interrupt ends it with the one
// "interrupted" line on standard error and no checklist, and so does an az or openssl call that
// does not answer within ReadOnlyCallBound, with a line naming the call (without its arguments).
[[nodiscard]] WorkflowEnd RunCheck();

}  // namespace quenda
