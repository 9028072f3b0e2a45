#pragma once
// A bare listener on 127.0.0.1 that keeps each request's bytes exactly as they arrived (request
// line, header order and spelling, body framing) and answers every one with the same canned
// response before closing the connection. For what a parsing server would smooth over.

#include "base/unique_fd.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quenda::testing {

// Owns the listening socket and its thread; the destructor stops both.
class RawHttpCapture {
public:
    explicit RawHttpCapture(std::string response = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    ~RawHttpCapture();
    RawHttpCapture(const RawHttpCapture&) = delete;
    RawHttpCapture& operator=(const RawHttpCapture&) = delete;

    [[nodiscard]] int Port() const { return port_; }
    [[nodiscard]] std::string Url(std::string_view path = "/") const;
    [[nodiscard]] std::vector<std::string> Requests() const;

private:
    void serve();
    void serveOne(int connection);

    std::string response_;
    UniqueFd listener_;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;  // guards requests_, written by the serving thread
    std::vector<std::string> requests_;
};

}  // namespace quenda::testing
