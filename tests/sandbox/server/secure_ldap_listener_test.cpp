// The secure-LDAP listener reads the sandbox directory's certificate at every handshake.

#include "sandbox/served_certificate.hpp"
#include "support/checks/certificate_facts.hpp"
#include "server/secure_ldap_listener.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quenda::sandbox {
namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SecureLdapListener, ServesWhatTheDirectoryHoldsAtEachHandshake) {
    testing::TempDir dir;
    auto opened = SecureLdapListener::Open(dir.Path().string());
    ASSERT_TRUE(opened) << opened.error().Text();
    SecureLdapListener& listener = **opened;
    ASSERT_GT(listener.Port(), 0);
    EXPECT_EQ(sandbox_testing::ServedThumbprint(listener.Port()), std::nullopt) << "no certificate yet: no handshake";

    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        fs::create_directories(dir.Path() / name);
        const auto made = testing::MakeLoopbackCertificate(dir.Path() / name);
        dir.Write("secure-ldap.pem", fileText(made.certificateFile) + fileText(made.keyFile));
        EXPECT_EQ(sandbox_testing::ServedThumbprint(listener.Port()),
                  testing::OpensslSha1Thumbprint(made.certificateFile));
    }
    listener.Stop();
    listener.Stop();
    EXPECT_EQ(sandbox_testing::ServedThumbprint(listener.Port()), std::nullopt);
}

}  // namespace
}  // namespace quenda::sandbox
