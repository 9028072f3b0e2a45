#pragma once
// The checklist's lines of the managed domain and of its secure LDAP, from what Azure reports:
// nothing is asked of anyone here.

#include "azure/managed_domain.hpp"
#include "checklist/check_result.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace quenda {

inline constexpr const char* ManagedDomainCheck = "managed domain";

// The one line when FindManagedDomainId found no domain (its error names the domain and the
// resource group; Azure's answer that the resource group does not exist is the same news), or
// when az could not look (the error wraps az's).
[[nodiscard]] CheckResult DomainLookupLine(const Error& lookup);

// Its provisioning state, each replica set with its service status and domain controllers (a
// replica set Failed or TearingDown fails), one line a health monitor (a warning when the time it
// names is older than Microsoft's bound for it, at now), and one line an alert, with its severity
// as Azure wrote it: critical fails, informational is for information, anything else warns.
[[nodiscard]] std::vector<CheckResult> DomainLines(const ManagedDomain& domain,
                                                   std::chrono::system_clock::time_point now);

// Secure LDAP enabled, external access, the public address and the certificate as Azure
// reports it (warned within 30 days of its end, failed once past now). A domain without
// secure LDAP gets the one failed line: the others would say nothing more.
[[nodiscard]] std::vector<CheckResult> SecureLdapLines(const ManagedDomain& domain,
                                                       std::chrono::system_clock::time_point now);

}  // namespace quenda
