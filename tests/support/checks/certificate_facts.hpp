#pragma once
// What the machine's real openssl says of a PEM certificate file, for tests that hold the
// product's own reading of a certificate to an account it did not make.

#include <chrono>
#include <string>

namespace quenda::testing {

// `x509 -fingerprint -sha1` without its colons: 40 upper-case hex digits. Throws when openssl fails.
[[nodiscard]] std::string OpensslSha1Thumbprint(const std::string& certificateFile);

// `x509 -enddate`. Throws when openssl fails or prints a date this cannot read.
[[nodiscard]] std::chrono::system_clock::time_point OpensslNotAfter(const std::string& certificateFile);

}  // namespace quenda::testing
