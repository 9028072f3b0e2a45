// The shared HTTP layer's handling of whatever a server answers. A server on 127.0.0.1 takes
// each connection, reads the request and answers with the input's bytes, then hangs up. The
// first byte chooses the exchange's options; the rest is the answer as sent.

#include "fuzz_target.hpp"

#include "http/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The listening socket, made once for the whole run; the port is chosen by the system.
struct Listener {
    int fd = -1;
    int port = 0;

    Listener() {
        // The exchange must go straight to the local server, never through a proxy.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quenda::fuzz::Require(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                                  ::listen(fd, 16) == 0 &&
                                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0,
                              "a local listening socket");
        port = ntohs(address.sin_port);
    }
};

// Answers one connection: reads up to the end of the request head (and a little body), writes
// the answer, and closes. Gives up when nobody connects within a second.
void answerOnce(int listenFd, std::string_view answer) {
    pollfd waiting{listenFd, POLLIN, 0};
    if (::poll(&waiting, 1, 1000) <= 0) return;
    int conn = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd readable{conn, POLLIN, 0};
        if (::poll(&readable, 1, 1000) <= 0) break;
        ssize_t n = ::read(conn, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // Take the request's body too: closing with unread bytes would reset the connection
    // before the client has read the answer.
    for (pollfd more{conn, POLLIN, 0}; ::poll(&more, 1, 0) > 0 && ::read(conn, buffer, sizeof buffer) > 0;) {
    }
    while (!answer.empty()) {
        ssize_t n = ::send(conn, answer.data(), answer.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        answer.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(conn, SHUT_WR);
    ::close(conn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    static Listener listener;
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string_view answer = fuzz::AsText(data + 1, size - 1);

    http::Options options;
    options.acceptEncoding = (choice & 1) != 0;
    if ((choice & 2) != 0) options.maxBodyBytes = 64;
    http::Request request;
    request.url = "http://127.0.0.1:" + std::to_string(listener.port) + "/api/list";
    if ((choice & 4) != 0) {
        request.method = (choice & 8) != 0 ? "HEAD" : "POST";
        request.body = "{\"a\":1}";
        request.headers = {{"Content-Type", "application/json"}};
    }

    std::thread server(answerOnce, listener.fd, answer);
    http::Exchange exchange = http::SendOnce(request, options);
    server.join();

    fuzz::Require(exchange.response.has_value() || exchange.error.has_value(), "an exchange gives a response or an error");
    if (exchange.error) (void)exchange.error->Text();
    if (exchange.response) {
        const auto& response = *exchange.response;
        if (!exchange.error) fuzz::Require(response.body.size() <= options.maxBodyBytes, "a body over the limit is an error");
        (void)response.Header("content-type");
        (void)response.HeaderValues("Set-Cookie");
    }
    return 0;
}
