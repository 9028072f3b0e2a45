#include "server/local_http_server.hpp"

#include "base/ascii_case.hpp"

#include <stdexcept>

namespace quenda::sandbox {

bool RecordedRequest::Has(std::string_view name) const {
    std::string wanted = AsciiLower(name);
    for (const auto& [key, value] : headers) {
        if (AsciiLower(key) == wanted) return true;
    }
    return false;
}

std::string RecordedRequest::Header(std::string_view name) const {
    std::string wanted = AsciiLower(name);
    for (const auto& [key, value] : headers) {
        if (AsciiLower(key) == wanted) return value;
    }
    return {};
}

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}

LocalHttpServer::LocalHttpServer(const std::string& certificateFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str())), scheme_("https") {
    if (!server_->is_valid()) throw std::runtime_error("TLS server cannot use " + certificateFile);
}

LocalHttpServer::~LocalHttpServer() { Stop(); }

void LocalHttpServer::On(const std::string& method, const std::string& pattern, Handler handler) {
    auto recording = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest record{req.method, req.target, req.path, {}, req.body, req.remote_port};
        for (const auto& [name, value] : req.headers) record.headers.emplace_back(name, value);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(record));
        }
        handler(req, res);
    };
    if (method == "GET") {
        server_->Get(pattern, recording);
    } else if (method == "POST") {
        server_->Post(pattern, recording);
    } else if (method == "PUT") {
        server_->Put(pattern, recording);
    } else if (method == "PATCH") {
        server_->Patch(pattern, recording);
    } else if (method == "DELETE") {
        server_->Delete(pattern, recording);
    } else if (method == "OPTIONS") {
        server_->Options(pattern, recording);
    } else {
        throw std::invalid_argument("no route for method " + method);
    }
}

void LocalHttpServer::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
    // The socket already listens, so connections wait in its backlog until the thread accepts.
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listenReturned_ = true;
    });
    // Stop() does nothing until the server runs, so Start returns only once it does.
    while (!server_->is_running() && !listenReturned_) std::this_thread::yield();
}

void LocalHttpServer::Stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

std::string LocalHttpServer::Url(std::string_view path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> LocalHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

}  // namespace quenda::sandbox
