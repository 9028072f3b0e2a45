#pragma once
// The checklist's line of the management server: whether its Active Directory server entry for
// the domain points at the address Azure reports. Status only looks; it never changes the entry.

#include "checklist/check_result.hpp"

#include <string>
#include <vector>

namespace quenda {

class ConfigStore;

inline constexpr const char* ManagementEntryCheck = "management server entry";

// What the entry holds against what Azure reports (azureAddress empty when it reports none).
[[nodiscard]] CheckResult EntryAddressLine(const std::string& entryName, const std::string& entryAddress,
                                           const std::string& azureAddress);

// Signs in with the VRX.* settings, finds the entry named domainName, reads its address and
// signs out: the entry's line, after the sign-in's failed line or before the sign-out's warning.
[[nodiscard]] std::vector<CheckResult> ManagementLines(const ConfigStore& config, const std::string& domainName,
                                                       const std::string& azureAddress);

}  // namespace quenda
