#include "status/tls_line.hpp"

#include "http/exchange_failure.hpp"
#include "support/checks/certificate_facts.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/fakes/tcp_listeners.hpp"
#include "support/fixtures/azure/managed_domain.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using http::ExchangeFailure;
using http::ServedCertificate;
using namespace std::chrono_literals;

constexpr const char* CertifiedDomain = "aadds.example.org";

[[nodiscard]] ManagedDomain healthyDomain() {
    auto domain = ParseManagedDomain(testing::HealthyDomainResource().dump());
    if (!domain) throw std::runtime_error(domain.error().Text());
    return *domain;
}

[[nodiscard]] ServedCertificate served(std::string thumbprint, std::vector<std::string> dnsNames,
                                       std::string commonName = "*.aadds.example.org") {
    return {std::move(thumbprint), std::move(commonName), std::move(dnsNames), {}};
}

TEST(StatusTlsLine, TheHandshakeAgainstAzuresCertificateAndTheDomain) {
    const std::string azure = testing::HealthyDomainThumbprint;
    struct Case {
        std::string name;
        Result<ServedCertificate> handshake;
        Status want;
        std::string wantDetail;
    };
    const Case cases[] = {
        {"Azure's certificate for the wildcard", served(azure, {"*.aadds.example.org", "aadds.example.org"}), Status::Ok,
         "20.50.1.2:636 serves the certificate Azure reports"},
        // OpenSSL and Azure agree on the digits, not always on their case; DNS names ignore case too.
        {"lower-case thumbprint, the bare domain in capitals", served("9154a390f0c387d679e0dd040701745cdfed67f3", {"AADDS.Example.org"}),
         Status::Ok, "serves the certificate Azure reports"},
        {"no DNS names: the subject's name counts", served(azure, {}), Status::Ok, "serves the certificate Azure reports"},
        {"another certificate", served("00112233445566778899AABBCCDDEEFF00112233", {"*.aadds.example.org"}), Status::Fail,
         "serves the certificate 00112233445566778899AABBCCDDEEFF00112233; Azure reports " + azure},
        {"names of another domain", served(azure, {"*.other.example.org"}), Status::Warn,
         "for \"*.other.example.org\", which does not cover \"aadds.example.org\""},
        // A wildcard covers one label: a name under the domain's own subdomain does not cover it.
        {"a deeper wildcard", served(azure, {"*.ldaps.aadds.example.org"}), Status::Warn, "does not cover"},
        {"closed to this machine",
         std::unexpected(Error::Plain("connect to 20.50.1.2:636 timed out", ExchangeFailure::ConnectTimeout)), Status::Warn,
         "20.50.1.2:636 cannot be reached from this machine"},
        {"refused", std::unexpected(Error::Plain("refused", ExchangeFailure::CannotConnect)), Status::Warn,
         "cannot be reached"},
        {"answers without TLS",
         std::unexpected(Error::Plain("TLS handshake with 20.50.1.2:636 failed", ExchangeFailure::TlsHandshakeFailed)),
         Status::Fail, "answers, but no TLS handshake comes of it: TLS handshake with 20.50.1.2:636 failed"},
        {"takes the connection, says nothing",
         std::unexpected(Error::Plain("accepted the connection but gave no TLS answer", ExchangeFailure::ServerSilent)),
         Status::Fail, "20.50.1.2:636 accepts the connection but gives no TLS answer within 10 s"},
    };
    const ManagedDomain domain = healthyDomain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult line = TlsLine(domain, CertifiedDomain, 636, c.handshake);
        EXPECT_EQ(line.label, TlsCheck);
        EXPECT_EQ(line.status, c.want);
        EXPECT_NE(line.detail.find(c.wantDetail), std::string::npos) << line.detail;
        if (c.want != Status::Ok) {
            EXPECT_FALSE(line.advice.empty());
        }
    }
    const CheckResult unreachable =
        TlsLine(domain, CertifiedDomain, 636, std::unexpected(Error::Plain("x", ExchangeFailure::HostNotFound)));
    EXPECT_EQ(unreachable.advice, "the network security group admits secure LDAP only from the management server");
}

// The line from a real handshake: a local TLS server with the wildcard certificate of a
// managed domain, as Azure would serve it.
TEST(StatusTlsLine, ALiveHandshakeWithALocalServer) {
    testing::TempDir dir;
    (void)testing::MakeTestPfx(dir.Path());  // *.aadds.example.com, its pem files beside it
    const std::string certificate = (dir.Path() / "pfx.crt").string();
    testing::LocalHttpServer server(certificate, (dir.Path() / "pfx.key").string());
    server.Start();

    ManagedDomain domain = healthyDomain();
    domain.replicaSets.front().externalAccessIpAddress = "127.0.0.1";
    domain.secureLdap.certificateThumbprint = testing::OpensslSha1Thumbprint(certificate);
    const auto handshake = http::ProbeTls("127.0.0.1", server.Port(), TlsConnectTimeout);

    EXPECT_EQ(TlsLine(domain, "aadds.example.com", server.Port(), handshake).status, Status::Ok);
    EXPECT_EQ(TlsLine(domain, CertifiedDomain, server.Port(), handshake).status, Status::Warn) << "the names are another domain's";
    domain.secureLdap.certificateThumbprint = "00112233445566778899AABBCCDDEEFF00112233";
    EXPECT_EQ(TlsLine(domain, "aadds.example.com", server.Port(), handshake).status, Status::Fail);
}

// The line from what a real endpoint did that gave no handshake: the network security group's
// dropped packets are all this machine may learn; a connection taken and left silent is a fault.
TEST(StatusTlsLine, ALiveEndpointThatNeverSpeaks) {
    testing::DroppingListener dropping;
    testing::SilentListener silent;
    const ManagedDomain domain = healthyDomain();
    struct Case {
        std::string name;
        int port;
        Status want;
        std::string wantDetail;
    };
    const Case cases[] = {
        {"packets dropped", dropping.Port(), Status::Warn, "cannot be reached from this machine"},
        {"accepted, silent", silent.Port(), Status::Fail, "accepts the connection but gives no TLS answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult line = TlsLine(domain, CertifiedDomain, c.port, http::ProbeTls("127.0.0.1", c.port, 300ms));
        EXPECT_EQ(line.status, c.want) << line.detail;
        EXPECT_NE(line.detail.find(c.wantDetail), std::string::npos) << line.detail;
    }
}

}  // namespace
}  // namespace quenda
