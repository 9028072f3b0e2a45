#pragma once
// One TLS handshake with a server that is not HTTP (secure LDAP on 636), through the same libcurl
// and OpenSSL as every exchange: what certificate it serves, whoever signed it.

#include "base/error.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace quenda::http {

// The leaf certificate a server presented.
struct ServedCertificate {
    std::string thumbprint;  // SHA-1 of its DER form, 40 upper-case hex digits, as Azure writes it
    std::string commonName;  // of its subject; empty when it has none
    std::vector<std::string> dnsNames;  // its subject alternative names of type DNS
    std::chrono::system_clock::time_point notAfter;
};

// Connects to host:port directly (never through a proxy), makes a TLS handshake without
// verifying the peer (a self-signed certificate is what is being looked at), reads the leaf
// certificate and closes. The connection, the handshake included, must be made within
// connectTimeout. Fails with an ExchangeFailure code: HostNotFound, CannotConnect or
// ConnectTimeout when the server cannot be reached from here (no TCP connection at all),
// ServerSilent when it took the connection but gave no TLS answer within the bound,
// TlsHandshakeFailed when it answers but no TLS session comes of it (or it presents no
// certificate). Once stopFd (when not -1) is readable, the probe ends at once with an
// "interrupted" error that has no code.
[[nodiscard]] Result<ServedCertificate> ProbeTls(const std::string& host, int port,
                                                 std::chrono::milliseconds connectTimeout, int stopFd = -1);

// Whether a failure of ProbeTls means the server could not be reached at all.
[[nodiscard]] bool IsUnreachable(const Error& probeFailure);
// Whether a failure of ProbeTls means the server took the connection and then said nothing.
[[nodiscard]] bool AcceptedButSilent(const Error& probeFailure);

}  // namespace quenda::http
