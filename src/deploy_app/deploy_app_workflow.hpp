#pragma once
// The deploy-app workflow: sign in to Azure when not yet signed in, then register the Azure AD
// application named APP_NAME and its service principal.

#include "base/error.hpp"

namespace quenda {

// Stays signed in afterwards, and an application created before a failed later step stays too.
// The error's text is the run's fatal line.
[[nodiscard]] Result<void> RunDeployApp();

}  // namespace quenda
