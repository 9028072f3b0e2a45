#pragma once
// When a managed domain counts as failed, and what status --wait still waits for.

#include "azure/managed_domain.hpp"
#include "base/error.hpp"
#include "http/tls_probe.hpp"
#include "terminal/progress_display.hpp"

#include <optional>
#include <string>

namespace quenda {

// Provisioning ended in "Failed" or "Canceled": nothing more will happen on its own.
[[nodiscard]] bool ProvisioningFailed(const ManagedDomain& domain);

// What an alert's severity says, as far as it can be read: Microsoft documents the portal's three
// words but not the numbers the service writes, so what is not known to be informational counts
// as a warning at least (the .cpp says which words and numbers are taken for which level).
enum class AlertLevel { Informational, Warning, Critical };
[[nodiscard]] AlertLevel AlertLevelOf(const DomainHealthAlert& alert);
[[nodiscard]] bool IsCriticalAlert(const DomainHealthAlert& alert);
[[nodiscard]] bool HasCriticalAlert(const ManagedDomain& domain);

// A service status of "Failed" or "TearingDown": the replica set will not come back on its own.
[[nodiscard]] bool ReplicaSetFailed(const DomainReplicaSet& set);
[[nodiscard]] bool HasFailedReplicaSet(const ManagedDomain& domain);

// Failed provisioning, a failed replica set or a critical alert: what status --wait stops on.
[[nodiscard]] bool DomainFailed(const ManagedDomain& domain);
// Every replica set reports "Running", and there is at least one.
[[nodiscard]] bool ReplicaSetsRunning(const ManagedDomain& domain);
// Secure LDAP and its external access enabled, an address and a certificate reported.
[[nodiscard]] bool SecureLdapConfigured(const ManagedDomain& domain);

// Thumbprints as Azure and OpenSSL write them differ only in case.
[[nodiscard]] bool SameThumbprint(const std::string& a, const std::string& b);

// What the domain still lacks, as the progress display's phase and as the time-out's words.
struct AwaitedStep {
    ProgressPhase phase;  // "Deploying" (up to an hour), "Running; waiting for secure LDAP", ...
    std::string awaited;  // what is awaited, with what Azure reports meanwhile
};

// The phase of a certificate Azure is still to serve or report, with how long Microsoft says
// enabling secure LDAP takes.
[[nodiscard]] ProgressPhase CertificatePhase();

// The first thing the domain itself still lacks before its endpoint is worth a handshake; none
// once it runs with secure LDAP configured. A failed domain is the caller's to notice first.
[[nodiscard]] std::optional<AwaitedStep> WhatDomainAwaits(const ManagedDomain& domain);

// Whether the handshake shows the endpoint ready: serving Azure's thumbprint, or not reachable
// from here at all (the network security group admits only the management server and drops the
// rest, so that is all this machine can learn). An endpoint that takes the connection and gives
// no TLS answer is no dropped packet: it is waited for. None when ready.
[[nodiscard]] std::optional<AwaitedStep> WhatEndpointAwaits(const ManagedDomain& domain,
                                                            const Result<http::ServedCertificate>& handshake);

}  // namespace quenda
