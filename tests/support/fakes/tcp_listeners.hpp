#pragma once
// TCP endpoints on 127.0.0.1 that never speak, for what a TLS client meets on the way to an
// endpoint that does not answer: one takes every connection and says nothing, one takes none.

#include "base/unique_fd.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quenda::testing {

// Accepts every connection on an ephemeral port and holds it open without writing a byte, as
// something on the way that takes the connection and falls silent. Its thread ends, and every
// connection closes, with the object.
class SilentListener {
public:
    SilentListener();  // throws std::runtime_error when it cannot listen
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    [[nodiscard]] int Port() const { return port_; }
    // Waits until count connections were accepted; false after limit.
    [[nodiscard]] bool WaitForConnections(std::size_t count,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void serve();

    UniqueFd listener_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    int port_ = -1;
    std::mutex mutex_;  // guards accepted_
    std::condition_variable acceptedMore_;
    std::vector<UniqueFd> accepted_;
    std::thread thread_;
};

// A port whose every new connection attempt goes unanswered, as behind a network security group
// that drops the packets: its one-place accept queue is held full, so the kernel drops each SYN
// and a client's connect runs into its own time bound.
class DroppingListener {
public:
    DroppingListener();  // throws std::runtime_error when it cannot listen
    [[nodiscard]] int Port() const { return port_; }

private:
    UniqueFd listener_;
    UniqueFd filler_;
    int port_ = -1;
};

}  // namespace quenda::testing
