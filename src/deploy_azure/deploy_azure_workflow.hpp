#pragma once
// The deploy-azure workflow: sign in, optionally prepare the application for SCIM provisioning
// and create the role groups, make sure the resource group exists, start the domain-services
// deployment, watch it behind the progress display, add the administrator to the directory's
// administrators group and sign out.

#include "core/early_end.hpp"

#include <string>
#include <string_view>

namespace quenda {

inline constexpr int ProgressSteps = 330;

// What a failed deployment's error lines say, for the fatal line: the text with every
// backslash-r-backslash-n removed, cut to the piece after the first "details\": marker (up to
// the next one); the whole cleaned text when there is no marker.
[[nodiscard]] std::string DeploymentFailureDetails(std::string_view errorLines);

// Runs the workflow on the calling thread. An early end is the main logger's one fatal line;
// error lines along the way go to the main logger and the run goes on. The parameters file (it
// holds the PFX and its password) is gone before this returns, on every path. Two plain lines go
// to standard error: once signed in, the tenant, subscription and resource group the run acts
// in; after a run that went through, a hint naming the next step.
[[nodiscard]] WorkflowEnd RunDeployAzure();

}  // namespace quenda
