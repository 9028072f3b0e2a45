#pragma once
// The few of Azure's regions the sandbox's subscription can use, by name and by the display name
// resource providers list them under ("West Europe" for westeurope).

#include <string>

namespace quenda::sandbox {

struct Region {
    const char* name;
    const char* displayName;
};

inline constexpr Region SandboxRegions[] = {
    {"eastus", "East US"},         {"westus2", "West US 2"}, {"northeurope", "North Europe"},
    {"westeurope", "West Europe"}, {"uksouth", "UK South"},  {"germanywestcentral", "Germany West Central"},
};

}  // namespace quenda::sandbox
