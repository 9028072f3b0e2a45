#pragma once
// Every line `quenda status` prints for a managed domain that exists: the domain, its secure
// LDAP, a live handshake with the endpoint and the management server's entry.

#include "azure/managed_domain.hpp"
#include "checklist/check_result.hpp"
#include "status/tls_line.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quenda {

class ConfigStore;

inline constexpr const char* SecureLdapPortKey = "SECURE_LDAP_PORT";

// SECURE_LDAP_PORT as a port number; an error naming the key for any other text.
[[nodiscard]] Result<int> ConfiguredSecureLdapPort(const ConfigStore& config);

struct StatusProbing {
    TlsProbe probe;  // how a handshake is made
    int port = 636;
    // A handshake the caller has just made with the endpoint, used instead of a new one.
    std::optional<Result<http::ServedCertificate>> madeHandshake;
};

// The handshake (when Azure reports an address) and the management server's look run side by
// side; neither depends on the other. Lines come in the order above however they finish.
[[nodiscard]] std::vector<CheckResult> StatusChecklist(const ConfigStore& config, const ManagedDomain& domain,
                                                       std::chrono::system_clock::time_point now,
                                                       const StatusProbing& probing);

}  // namespace quenda
