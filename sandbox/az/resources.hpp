#pragma once
// The tenant's Azure resources: resource groups, template deployments (which run for a number of
// looks and then leave the managed domain behind) and the resources a deployment made, looked up
// by list or by id. Template and parameters files are read as az reads them; only the parameters'
// names are kept, because their values hold the PFX and its password.

#include "az/call.hpp"

namespace quenda::sandbox {

[[nodiscard]] int ResourceGroupList(Call& call);
[[nodiscard]] int ResourceGroupCreate(Call& call);
[[nodiscard]] int DeploymentCreate(Call& call);
// Each look at a running deployment counts; the one after its last running look ends it.
[[nodiscard]] int DeploymentOperationList(Call& call);
[[nodiscard]] int DeploymentShow(Call& call);
[[nodiscard]] int ResourceList(Call& call);
[[nodiscard]] int ResourceShow(Call& call);
// `az account list-locations`: a few of Azure's regions, as the subscription lists them.
[[nodiscard]] int LocationList(Call& call);

}  // namespace quenda::sandbox
