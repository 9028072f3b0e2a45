#pragma once
// Checks of the two template files a deployment reads: the ARM template against the parameters
// file quenda writes for it, and the SCIM schema once its placeholders are filled.

#include "checklist/check_result.hpp"

#include <string>

namespace quenda {

// Readable JSON that declares every parameter the parameters file passes and requires no other
// (a parameter without a defaultValue that quenda does not pass would stop the deployment).
[[nodiscard]] CheckResult CheckDeploymentTemplate(const std::string& path);

// Readable, and JSON once its placeholders stand for sample ids.
[[nodiscard]] CheckResult CheckScimTemplate(const std::string& path);

}  // namespace quenda
