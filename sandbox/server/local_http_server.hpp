#pragma once
// An in-process HTTP(S) server on 127.0.0.1, for tests and the sandbox's simulated servers: a
// cpp-httplib server on an ephemeral port, served from a thread of its own, that records every
// request its handlers receive.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quenda::sandbox {

struct RecordedRequest {
    std::string method;
    std::string target;  // as on the request line: a path, or a whole URL when sent to a proxy
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // sorted by name, as cpp-httplib keeps them
    std::string body;                                          // unchunked and whole
    int remotePort = -1;

    // Whether a header is there, and its first value; names compared without regard to case.
    [[nodiscard]] bool Has(std::string_view name) const;
    [[nodiscard]] std::string Header(std::string_view name) const;
};

// Owns the server and its thread; the destructor stops the server and joins the thread.
// Handlers are added before Start and run on the server's worker threads.
class LocalHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Plain HTTP.
    LocalHttpServer();
    // HTTPS with a PEM certificate and its unencrypted key.
    LocalHttpServer(const std::string& certificateFile, const std::string& keyFile);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // method is GET (which also answers HEAD), POST, PUT, PATCH, DELETE or OPTIONS; pattern is a
    // regular expression over the path.
    void On(const std::string& method, const std::string& pattern, Handler handler);
    // Binds the port and starts serving; requests can be sent as soon as it returns.
    void Start();
    // Idempotent; handlers that still block must have been released first.
    void Stop();

    [[nodiscard]] int Port() const { return port_; }
    // "http://127.0.0.1:<port>" (or https) followed by path.
    [[nodiscard]] std::string Url(std::string_view path = "/") const;
    [[nodiscard]] std::vector<RecordedRequest> Requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = -1;
    std::thread thread_;
    std::atomic<bool> listenReturned_ = false;
    mutable std::mutex mutex_;  // guards requests_, written by the server's worker threads
    std::vector<RecordedRequest> requests_;
};

}  // namespace quenda::sandbox
