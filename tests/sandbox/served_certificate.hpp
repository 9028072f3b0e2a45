#pragma once
// The certificate a TLS server on 127.0.0.1 serves, read by a handshake of OpenSSL's own, for
// the tests of the sandbox's secure-LDAP endpoint.

#include <optional>
#include <string>

namespace quenda::sandbox_testing {

// The SHA-1 of the served certificate's DER in upper-case hex, or nothing when no handshake
// completed.
[[nodiscard]] std::optional<std::string> ServedThumbprint(int port);

}  // namespace quenda::sandbox_testing
