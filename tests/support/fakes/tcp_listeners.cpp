#include "support/fakes/tcp_listeners.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quenda::testing {
namespace {

// A socket listening on 127.0.0.1 with the given backlog; its port through port.
UniqueFd listenOnLoopback(int backlog, int& port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd.get(), backlog) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

SilentListener::SilentListener() {
    listener_ = listenOnLoopback(16, port_);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    wakeRead_.reset(ends[0]);
    wakeWrite_.reset(ends[1]);
    thread_ = std::thread([this] { serve(); });
}

SilentListener::~SilentListener() {
    char byte = 1;
    [[maybe_unused]] auto n = ::write(wakeWrite_.get(), &byte, 1);
    thread_.join();
}

void SilentListener::serve() {
    for (;;) {
        pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) continue;
        std::lock_guard lock(mutex_);
        accepted_.push_back(std::move(connection));
        acceptedMore_.notify_all();
    }
}

bool SilentListener::WaitForConnections(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return acceptedMore_.wait_for(lock, limit, [&] { return accepted_.size() >= count; });
}

DroppingListener::DroppingListener() {
    listener_ = listenOnLoopback(0, port_);
    // Linux keeps one more connection than the backlog in the queue; this one fills it, and
    // nobody ever accepts it.
    filler_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    if (!filler_ || ::connect(filler_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot fill the accept queue");
    }
}

}  // namespace quenda::testing
