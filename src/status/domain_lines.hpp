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

// Its provisioning state, each replica set with its service status and domain controllers, and
// one line an alert: Critical fails, Warning warns, any other severity is for information.
[[nodiscard]] std::vector<CheckResult> DomainLines(const ManagedDomain& domain);

// Secure LDAP enabled, external access, the public address and the certificate as Azure
// reports it (warned within 30 days of its end, failed once past now). A domain without
// secure LDAP gets the one failed line: the others would say nothing more.
[[nodiscard]] std::vector<CheckResult> SecureLdapLines(const ManagedDomain& domain,
                                                       std::chrono::system_clock::time_point now);

}  // namespace quenda
