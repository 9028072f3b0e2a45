#pragma once
// The deploy-app workflow: sign in to Azure when not yet signed in, then register the Azure AD
// application named APP_NAME and its service principal.

#include "core/early_end.hpp"

namespace quenda {

// Stays signed in afterwards, and an application created before a failed later step stays too.
// A failed step ends the run with its error as the main logger's fatal line. Once signed in, a
// plain line on standard error names the tenant and subscription the run acts in.
[[nodiscard]] WorkflowEnd RunDeployApp();

}  // namespace quenda
