#pragma once
// Every `az` child starts from here, so each one reads and answers the way quenda parses it.

#include "azure/az_commands.hpp"
#include "core/process_runner.hpp"

namespace quenda {

// Rows that name no --output print in the administrator's own `core.output` (`az config`, or
// the AZURE_CORE_OUTPUT variable); with `table` the deployment watcher would find no
// provisioningState line and take a running deployment for a finished one. The variable wins
// over the configuration file (knack's CLIConfig reads AZURE_<SECTION>_<OPTION> first), so each
// child gets json. A row's own --output still decides for that row.
inline constexpr const char* AzOutputSetting = "AZURE_CORE_OUTPUT=json";

// `az` with args, its streams captured, and the environment above.
[[nodiscard]] ProcessLaunch AzLaunch(AzArgs args);

}  // namespace quenda
