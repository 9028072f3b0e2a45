#include "server/secure_ldap_listener.hpp"

#include "base/errno_text.hpp"
#include "state_files.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace quenda::sandbox {

namespace {

// A client that connects and says nothing must not hold the listener for long.
constexpr int HandshakeSeconds = 5;

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

}  // namespace

Result<std::unique_ptr<SecureLdapListener>> SecureLdapListener::Open(const std::string& sandboxDir, int port) {
    UniqueFd listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listening) return Fail(SystemError("socket", "127.0.0.1", errno));
    const int yes = 1;
    ::setsockopt(listening.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const std::string where = "127.0.0.1:" + std::to_string(port);
    if (::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return Fail(SystemError("bind", where, errno));
    }
    if (::listen(listening.get(), 16) != 0) return Fail(SystemError("listen", where, errno));
    socklen_t length = sizeof address;
    if (::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return Fail(SystemError("getsockname", where, errno));
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) return Fail(SystemError("pipe", where, errno));
    return std::unique_ptr<SecureLdapListener>(new SecureLdapListener(SandboxFile(sandboxDir, SecureLdapCertificateFileName),
                                                                      std::move(listening), ntohs(address.sin_port),
                                                                      UniqueFd(wake[0]), UniqueFd(wake[1])));
}

SecureLdapListener::SecureLdapListener(std::string certificateFile, UniqueFd listening, int port, UniqueFd wakeRead,
                                       UniqueFd wakeWrite)
    : certificateFile_(std::move(certificateFile)),
      listening_(std::move(listening)),
      wakeRead_(std::move(wakeRead)),
      wakeWrite_(std::move(wakeWrite)),
      port_(port) {
    thread_ = std::thread([this] { acceptLoop(); });
}

SecureLdapListener::~SecureLdapListener() { Stop(); }

void SecureLdapListener::Stop() {
    if (stopped_.exchange(true)) return;
    const char byte = 0;
    while (::write(wakeWrite_.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    if (thread_.joinable()) thread_.join();
    // Closed, so that a later client is refused rather than left in the backlog unanswered.
    listening_ = UniqueFd();
}

void SecureLdapListener::acceptLoop() {
    // A client that hangs up mid-handshake makes OpenSSL's write raise SIGPIPE in this thread;
    // blocked here, it stays pending on the thread instead of ending the process that hosts us.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopped_) {
        pollfd watched[2] = {{listening_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents != 0) return;
        if ((watched[0].revents & POLLIN) == 0) continue;
        UniqueFd connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) serveOne(connection.get());
    }
}

// A fresh context for each connection: the certificate file is read again, so what is served is
// what the sandbox directory holds now. Without a usable file the connection is closed unserved,
// as a domain without a certificate answers no handshake.
void SecureLdapListener::serveOne(int connection) const {
    const timeval limit{HandshakeSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_use_certificate_chain_file(context.get(), certificateFile_.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), certificateFile_.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        ERR_clear_error();
        return;
    }
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.get()));
    if (!ssl || SSL_set_fd(ssl.get(), connection) != 1) return;
    if (SSL_accept(ssl.get()) == 1) SSL_shutdown(ssl.get());
    ERR_clear_error();
}

}  // namespace quenda::sandbox
