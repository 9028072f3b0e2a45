#pragma once
// A bare listener on 127.0.0.1 that keeps each request's bytes exactly as they arrived (request
// line, header order and spelling, body framing) and answers every one with the same canned
// response before closing the connection, or hands the connection to a script that misbehaves
// on purpose (silence, a trickle, an endless body). For what a parsing server would smooth over.

#include "base/unique_fd.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quenda::testing {

class RawHttpCapture;

// One connection as a script sees it, once the request has arrived.
class RawConnection {
public:
    RawConnection(RawHttpCapture& server, int fd) : server_(server), fd_(fd) {}
    // Writes all of bytes; false once the peer has gone or the server is stopping.
    [[nodiscard]] bool Send(std::string_view bytes);
    // Waits for duration, or less when the server stops: false when it stops.
    [[nodiscard]] bool Wait(std::chrono::milliseconds duration);

private:
    RawHttpCapture& server_;
    int fd_;
};

// Owns the listening socket and its thread; the destructor stops both, ending a script's waits.
class RawHttpCapture {
public:
    // Runs on the server's thread for each connection; the connection closes when it returns.
    using Script = std::function<void(RawConnection&)>;

    explicit RawHttpCapture(std::string response = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    explicit RawHttpCapture(Script script);
    ~RawHttpCapture();
    RawHttpCapture(const RawHttpCapture&) = delete;
    RawHttpCapture& operator=(const RawHttpCapture&) = delete;

    [[nodiscard]] int Port() const { return port_; }
    [[nodiscard]] std::string Url(std::string_view path = "/") const;
    [[nodiscard]] std::vector<std::string> Requests() const;

private:
    friend class RawConnection;
    void listen();
    void serve();
    void serveOne(int connection);
    [[nodiscard]] bool stopping() const;

    Script script_;
    UniqueFd listener_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;  // guards requests_ and stopping_, written by two threads
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<std::string> requests_;
};

}  // namespace quenda::testing
