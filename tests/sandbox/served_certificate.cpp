#include "sandbox/served_certificate.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <memory>
#include <stdexcept>

namespace quenda::sandbox_testing {

namespace {

// A server that hangs up mid-handshake raises SIGPIPE in the writing thread: held blocked for
// the handshake and taken afterwards, so that it does not end the test.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~PipeSignalHeld() {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t before_;
};

}  // namespace

std::optional<std::string> ServedThumbprint(int port) {
    const PipeSignalHeld held;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A server that never answers fails the test rather than holding it.
    const timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::optional<std::string> thumbprint;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
        SSL_set_fd(ssl.get(), fd);
        if (SSL_connect(ssl.get()) == 1) {
            std::unique_ptr<X509, decltype(&X509_free)> served(SSL_get1_peer_certificate(ssl.get()), X509_free);
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned length = 0;
            if (served && X509_digest(served.get(), EVP_sha1(), digest, &length) == 1) {
                thumbprint.emplace();
                for (unsigned i = 0; i < length; ++i) *thumbprint += fmt::format("{:02X}", digest[i]);
            }
            SSL_shutdown(ssl.get());
        }
    }
    ::close(fd);
    return thumbprint;
}

}  // namespace quenda::sandbox_testing
