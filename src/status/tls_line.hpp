#pragma once
// The checklist's line of a live TLS handshake with the managed domain's secure-LDAP endpoint.

#include "azure/managed_domain.hpp"
#include "checklist/check_result.hpp"
#include "http/tls_probe.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace quenda {

inline constexpr const char* TlsCheck = "TLS handshake";
// Long enough for a handshake across the internet, short enough that a dropped connection (the
// network security group's answer to everyone but the management server) does not hold status up.
inline constexpr std::chrono::seconds TlsConnectTimeout{10};

// How the handshake is made: http::ProbeTls, unless a test gives another. status hands it the
// interrupt's descriptor as stopFd, so that ctrl-c does not wait for the bound.
using TlsProbe = std::function<Result<http::ServedCertificate>(const std::string& host, int port,
                                                               std::chrono::milliseconds connectTimeout, int stopFd)>;

// Whether a DNS name of the certificate (its subject's common name when it has none) is
// "*.<domain>" or the domain itself, letter case aside.
[[nodiscard]] bool NamesCoverDomain(const http::ServedCertificate& served, const std::string& domainName);

// ok when the endpoint serves the thumbprint Azure reports under names that cover the domain;
// FAIL when it serves another, warn when the names do not cover the domain; warn when it cannot be
// reached from here, FAIL when it takes the connection but gives no TLS answer within the bound,
// or answers but no handshake comes of it.
[[nodiscard]] CheckResult TlsLine(const ManagedDomain& domain, const std::string& domainName, int port,
                                  const Result<http::ServedCertificate>& handshake);

}  // namespace quenda
