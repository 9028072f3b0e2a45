#include "http/tls_probe.hpp"

#include "base/unique_fd.hpp"
#include "http/exchange_failure.hpp"
#include "support/checks/certificate_facts.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/fakes/tcp_listeners.hpp"
#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace quenda::http {
namespace {

using namespace std::chrono_literals;
using testing::LocalHttpServer;
using testing::ScopedEnv;

// A TCP socket on 127.0.0.1 that listens on an ephemeral port; the kernel completes connections
// to it whether or not anybody accepts them.
struct ListeningSocket {
    UniqueFd fd;
    int port = -1;

    ListeningSocket() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd.get(), 4) != 0 ||
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port = ntohs(address.sin_port);
    }
};

struct ServedCase {
    std::string name;
    std::string certificateFile;
    std::string keyFile;
    std::string wantCommonName;
    std::vector<std::string> wantDnsNames;
};

TEST(ProbeTls, ReadsTheCertificateTheServerPresents) {
    testing::TempDir dir;
    const testing::TestCertificate loopback = testing::MakeLoopbackCertificate(dir.Path());
    (void)testing::MakeTestPfx(dir.Path());  // leaves pfx.crt and pfx.key beside the bundle
    const ServedCase cases[] = {
        // Its IP address entry is no DNS name.
        {"loopback certificate", loopback.certificateFile, loopback.keyFile, "127.0.0.1", {"localhost"}},
        {"wildcard certificate of a managed domain", (dir.Path() / "pfx.crt").string(),
         (dir.Path() / "pfx.key").string(), "*.aadds.example.com", {"*.aadds.example.com", "aadds.example.com"}},
    };
    // A proxy in the environment must not be asked to reach the server.
    ScopedEnv proxy("https_proxy", "http://127.0.0.1:9"), proxyUpper("HTTPS_PROXY", "http://127.0.0.1:9");
    // status always hands the probe a stop descriptor, which takes the handshake another way
    // through libcurl; one that never becomes readable changes nothing of what is read.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd quietRead(ends[0]), quietWrite(ends[1]);
    for (const auto& c : cases) {
        for (int stopFd : {-1, quietRead.get()}) {
            SCOPED_TRACE(c.name + (stopFd < 0 ? "" : ", with a stop descriptor"));
            LocalHttpServer server(c.certificateFile, c.keyFile);
            server.Start();

            auto served = ProbeTls("127.0.0.1", server.Port(), 10s, stopFd);

            ASSERT_TRUE(served.has_value()) << served.error().Text();
            EXPECT_EQ(served->thumbprint, testing::OpensslSha1Thumbprint(c.certificateFile));
            EXPECT_EQ(served->commonName, c.wantCommonName);
            EXPECT_EQ(served->dnsNames, c.wantDnsNames);
            EXPECT_EQ(served->notAfter, testing::OpensslNotAfter(c.certificateFile));
            EXPECT_TRUE(server.Requests().empty()) << "the probe sends no request over the session";
        }
    }
}

TEST(ProbeTls, ServersThatCannotBeReachedAreUnreachable) {
    int closedPort = ListeningSocket().port;  // the socket closes at once: nothing listens there
    struct Case {
        std::string name;
        std::string host;
        ExchangeFailure want;
    };
    const Case cases[] = {
        {"closed port", "127.0.0.1", ExchangeFailure::CannotConnect},
        // Unbracketed, the address's colons would be read as a port and libcurl would refuse the URL.
        {"closed port on an IPv6 literal", "::1", ExchangeFailure::CannotConnect},
        {"no such host", "no-such-host.invalid", ExchangeFailure::HostNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto served = ProbeTls(c.host, closedPort, 10s);
        ASSERT_FALSE(served.has_value());
        EXPECT_EQ(served.error().Code(), c.want) << served.error().Text();
        EXPECT_TRUE(IsUnreachable(served.error()));
        EXPECT_TRUE(IsUnreachable(Error::Wrap("secure LDAP", served.error()))) << "a caller's context is looked through";
    }
}

TEST(ProbeTls, AServerThatSpeaksNoTlsIsAHandshakeFailure) {
    ListeningSocket listener;
    std::thread server([&] {
        UniqueFd connection(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        constexpr std::string_view Greeting = "220 plain text here\r\n";
        if (connection && ::write(connection.get(), Greeting.data(), Greeting.size()) < 0) {
            ADD_FAILURE() << "the greeting was not written";
        }
    });

    auto served = ProbeTls("127.0.0.1", listener.port, 10s);
    server.join();

    ASSERT_FALSE(served.has_value());
    EXPECT_EQ(served.error().Code(), ExchangeFailure::TlsHandshakeFailed) << served.error().Text();
    EXPECT_FALSE(IsUnreachable(served.error()));
    EXPECT_THAT(served.error().Text(), ::testing::StartsWith("TLS handshake with 127.0.0.1:" + std::to_string(listener.port)));
}

// Both end when the bound runs out, and they are not the same news: a network security group
// drops the packets and no connection is made at all; something that takes the connection and
// then says nothing is there, and is no secure LDAP.
TEST(ProbeTls, ADroppedConnectionIsUnreachableASilentOneIsNot) {
    testing::DroppingListener dropping;
    testing::SilentListener silent;
    ListeningSocket neverAccepting;  // the kernel completes the connection all the same
    struct Case {
        std::string name;
        int port;
        ExchangeFailure want;
        bool wantUnreachable;
        std::string wantText;
    };
    const Case cases[] = {
        // libcurl words the time-out of a connect by when it noticed: "Failed to connect" or
        // "Connection timeout after"; the code is what is read.
        {"packets dropped", dropping.Port(), ExchangeFailure::ConnectTimeout, true, ""},
        {"accepted, never a byte", silent.Port(), ExchangeFailure::ServerSilent, false,
         "accepted the connection but gave no TLS answer within 0.3 s"},
        {"queued, never accepted", neverAccepting.port, ExchangeFailure::ServerSilent, false,
         "no TLS answer within 0.3 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto served = ProbeTls("127.0.0.1", c.port, 300ms);
        ASSERT_FALSE(served.has_value());
        EXPECT_EQ(served.error().Code(), c.want) << served.error().Text();
        EXPECT_EQ(IsUnreachable(served.error()), c.wantUnreachable);
        EXPECT_EQ(AcceptedButSilent(served.error()), !c.wantUnreachable);
        EXPECT_THAT(served.error().Text(), ::testing::StartsWith("TLS handshake with 127.0.0.1:" + std::to_string(c.port)));
        if (!c.wantText.empty()) {
            EXPECT_THAT(served.error().Text(), ::testing::HasSubstr(c.wantText));
        }
    }
}

// ctrl-c while an endpoint holds the handshake: the probe waits on the interrupt's descriptor
// beside the connection and ends as soon as it is readable, not when the bound runs out.
TEST(ProbeTls, AReadableStopDescriptorEndsTheHandshakeAtOnce) {
    testing::SilentListener silent;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd stopRead(ends[0]), stopWrite(ends[1]);
    std::thread stopper([&] {
        // Once the listener has the connection, the probe is inside its handshake.
        if (!silent.WaitForConnections(1)) ADD_FAILURE() << "the probe never connected";
        char byte = 1;
        if (::write(stopWrite.get(), &byte, 1) != 1) ADD_FAILURE() << "the stop was not written";
    });

    // Not a bound the test waits out: without the stop the probe would end in a time-out, after 20 s.
    auto served = ProbeTls("127.0.0.1", silent.Port(), 20s, stopRead.get());
    stopper.join();

    ASSERT_FALSE(served.has_value());
    EXPECT_EQ(served.error().Text(), "TLS handshake with 127.0.0.1:" + std::to_string(silent.Port()) + ": interrupted");
    EXPECT_FALSE(IsUnreachable(served.error()));
    EXPECT_FALSE(AcceptedButSilent(served.error()));

    // Still readable: a later probe stops before it connects.
    auto again = ProbeTls("127.0.0.1", silent.Port(), 20s, stopRead.get());
    ASSERT_FALSE(again.has_value());
    EXPECT_THAT(again.error().Text(), ::testing::EndsWith(": interrupted"));
}

TEST(ProbeTls, RefusesWhatIsNoHostOrPort) {
    struct Case {
        std::string name;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"empty host", "", 636},
        {"a path after the host", "example.org/x", 636},
        {"user information", "user@example.org", 636},
        {"a blank", "example .org", 636},
        {"port zero", "example.org", 0},
        {"port past the range", "example.org", 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto served = ProbeTls(c.host, c.port, 1s);
        ASSERT_FALSE(served.has_value());
        EXPECT_FALSE(IsUnreachable(served.error()));
        EXPECT_EQ(served.error().Code(), std::error_code()) << served.error().Text();
    }
}

}  // namespace
}  // namespace quenda::http
