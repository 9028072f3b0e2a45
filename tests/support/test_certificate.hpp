#pragma once
// A self-signed certificate for 127.0.0.1, made by the machine's real openssl, for TLS tests.

#include <filesystem>
#include <string>

namespace quenda::testing {

struct TestCertificate {
    std::string certificateFile;  // PEM
    std::string keyFile;          // PEM, unencrypted
};

// Writes both files into directory; throws when openssl fails.
[[nodiscard]] TestCertificate MakeLoopbackCertificate(const std::filesystem::path& directory);

}  // namespace quenda::testing
