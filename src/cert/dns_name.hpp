#pragma once
// Whether a domain can stand in the certificate's subject alternative names.

#include <string_view>

namespace quenda {

// True for a host name as DNS spells it: dot-separated labels of 1 to 63 letters, digits or
// hyphens, none starting or ending with a hyphen, 253 characters at most in all, no final dot.
// Anything else cannot be a DNS name in a certificate, and some of it (a comma, a colon, a
// blank) would not even survive openssl's extension syntax.
[[nodiscard]] bool IsDnsName(std::string_view name);

}  // namespace quenda
