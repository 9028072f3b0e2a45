#pragma once
// Checks of single settings that the deployment sends to Azure as they are: the domain's name,
// the management server's public address and the two address prefixes.

#include "checklist/check_result.hpp"

#include <string>
#include <vector>

namespace quenda {

[[nodiscard]] CheckResult CheckDomainName(const std::string& domain);

// An IPv4 or IPv6 address, as the template's public address is given one.
[[nodiscard]] CheckResult CheckPublicAddress(const std::string& address);

// Each prefix is CIDR, of the same family, and the subnet lies inside the virtual network.
[[nodiscard]] std::vector<CheckResult> CheckAddressPrefixes(const std::string& vnetPrefix,
                                                            const std::string& subnetPrefix);

}  // namespace quenda
