#include "support/fakes/raw_http_capture.hpp"

#include "base/ascii_case.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace quenda::testing {

namespace {

// Reads more bytes into buffer; false when the peer closed or the read failed.
bool readMore(int fd, std::string& buffer) {
    char chunk[4096];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Enough framing to know where one request ends: Content-Length or a chunked body.
bool requestComplete(const std::string& bytes) {
    auto headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::string head = AsciiLower(bytes.substr(0, headEnd + 2));
    std::size_t bodyStart = headEnd + 4;
    if (head.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos) {
        return bytes.size() >= bodyStart + 5 && bytes.ends_with("0\r\n\r\n");
    }
    auto at = head.find("\r\ncontent-length:");
    if (at == std::string::npos) return true;
    std::size_t length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    return bytes.size() >= bodyStart + length;
}

}  // namespace

bool RawConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // A peer that stops reading would block the send for good: look at the stop flag meanwhile.
        pollfd writable{fd_, POLLOUT, 0};
        if (::poll(&writable, 1, 100) < 0 || server_.stopping()) return false;
        if ((writable.revents & POLLOUT) == 0) continue;
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0 && errno != EAGAIN) return false;
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawConnection::Wait(std::chrono::milliseconds duration) {
    std::unique_lock lock(server_.mutex_);
    return !server_.stopped_.wait_for(lock, duration, [this] { return server_.stopping_; });
}

RawHttpCapture::RawHttpCapture(std::string response)
    : script_([response = std::move(response)](RawConnection& connection) { (void)connection.Send(response); }) {
    listen();
}

RawHttpCapture::RawHttpCapture(Script script) : script_(std::move(script)) { listen(); }

void RawHttpCapture::listen() {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener_) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 16) != 0) {
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawHttpCapture::~RawHttpCapture() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    // Shutting the listener down wakes the blocked accept() with an error.
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
}

bool RawHttpCapture::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

std::string RawHttpCapture::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> RawHttpCapture::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpCapture::serve() {
    for (;;) {
        UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) return;
        serveOne(connection.get());
    }
}

void RawHttpCapture::serveOne(int connection) {
    std::string bytes;
    while (!requestComplete(bytes)) {
        if (!readMore(connection, bytes)) break;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(bytes);
    }
    RawConnection scripted(*this, connection);
    script_(scripted);
}

}  // namespace quenda::testing
