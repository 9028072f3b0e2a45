#pragma once
// The line that names the configuration file the run read: a file that was not read, or none at
// all, leaves every setting to the environment and the defaults, which deploy with
// "halvern-vrx-integration" and "/app/..." without a word.

#include "checklist/check_result.hpp"
#include "config/config_store.hpp"

#include <string>

namespace quenda {

// source as initConfig left it; home is where "deployment.<ext>" was looked for (empty when
// --config named the file).
[[nodiscard]] CheckResult CheckConfigurationFile(const ConfigFileSource& source, const std::string& home);

}  // namespace quenda
