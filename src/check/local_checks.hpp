#pragma once
// The checks that need no network: the settings, the template files and the certificate.

#include "checklist/check_result.hpp"
#include "core/child_deadline.hpp"

#include <chrono>
#include <vector>

namespace quenda {

class ConfigStore;

// Reads the values as the deployment does (blank space around them trimmed), in the checklist's
// order. openssl is run within bound.
[[nodiscard]] std::vector<CheckResult> RunLocalChecks(const ConfigStore& config,
                                                      std::chrono::system_clock::time_point now,
                                                      const ChildDeadline& bound);

}  // namespace quenda
