#pragma once
// A management server on 127.0.0.1, in one of two modes:
// - scripted: answers are set per method and path while it runs (tests of the client);
// - stateful: a simulated server that signs in with an access key and a cookie, serves the
//   entry-point document, keeps Active Directory server entries, external LDAP user domains
//   and administrator accounts in memory, and serves the Graph stand-in (graph_stand_in.hpp)
//   on the same port (the sandbox and the demo).
// In both, a scripted answer wins over the simulation, and every request is recorded.

#include "server/answer.hpp"
#include "server/graph_stand_in.hpp"
#include "server/local_http_server.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quenda::sandbox {

enum class VrxMode { Scripted, Stateful };

struct VrxServerOptions {
    VrxMode mode = VrxMode::Scripted;
    std::string apiVersion = "6.7";
    // Stateful: the key that signs in; an empty key accepts any.
    std::string accessKey;
    // Stateful: where the server writes what it holds after every change (none when empty).
    std::string stateFile;
    // Stateful: the sandbox's directory, whose tenant (kept there by the sandbox's az) the Graph
    // stand-in and the LDAP browse answer from (none when empty).
    std::string azureDir;
    // Stateful: which releases' Graph the stand-in answers as, and whether it refuses every
    // synchronization request (graph_stand_in.hpp).
    Dialect dialect = Dialect::Both;
    bool graphForbidden = false;
    // Stateful: how the stand-in shows Graph catching up and shedding load (graph_stand_in.hpp).
    GraphLag graphLag{};
};

// Owns the local server; the destructor stops it before the members its handlers use are gone.
class VrxServer {
public:
    explicit VrxServer(VrxServerOptions options = {});
    // Over HTTPS with a PEM certificate and its unencrypted key.
    VrxServer(VrxServerOptions options, const std::string& certificateFile, const std::string& keyFile);
    ~VrxServer() { server_.Stop(); }
    VrxServer(const VrxServer&) = delete;
    VrxServer& operator=(const VrxServer&) = delete;

    void Script(const std::string& method, const std::string& path, Answer answer);
    // Answers in turn, one a request, the last for every request after: a list that holds an
    // element once a creation went through, say. Scripting the path again starts afresh; no
    // answers at all leave it unscripted.
    void ScriptInTurn(const std::string& method, const std::string& path, std::vector<Answer> answers);
    // Runs on the server's thread for every request, before the answer goes out.
    void OnRequest(std::function<void(const httplib::Request&)> hook);
    void Stop() { server_.Stop(); }

    [[nodiscard]] std::string Url(const std::string& path) const { return server_.Url(path); }
    [[nodiscard]] int Port() const { return server_.Port(); }
    [[nodiscard]] std::vector<RecordedRequest> Requests() const { return server_.Requests(); }
    [[nodiscard]] LocalHttpServer& Server() { return server_; }
    // What the simulation holds: entries, domains, accounts, Graph jobs (no secrets).
    [[nodiscard]] nlohmann::json State() const;

private:
    // What the Graph stand-in is given of options_, which is made before it.
    [[nodiscard]] GraphStandInOptions graphOptions() const {
        return {options_.azureDir, options_.dialect, options_.graphForbidden, options_.graphLag};
    }
    void start();
    Answer simulate(const httplib::Request& request);
    Answer list(const std::string& kind, const httplib::Request& request);
    Answer create(const std::string& kind, const httplib::Request& request);
    Answer element(const std::string& kind, std::int64_t key, const httplib::Request& request);
    bool signedIn(const httplib::Request& request) const;
    std::string href(const std::string& path) const;
    nlohmann::json stateLocked() const;
    void saveLocked() const;

    VrxServerOptions options_;
    LocalHttpServer server_;
    mutable std::mutex mutex_;  // guards every member below, used by the server's worker threads
    struct Scripted {
        std::vector<Answer> turns;  // never empty
        std::size_t next = 0;
    };
    std::map<std::pair<std::string, std::string>, Scripted> answers_;
    std::function<void(const httplib::Request&)> requestHook_;
    std::set<std::string> sessions_;                             // cookies handed out, as name=value
    std::map<std::string, std::vector<nlohmann::json>> elements_;  // by kind, in creation order
    GraphStandIn graph_;
    std::int64_t nextKey_ = 1;
};

}  // namespace quenda::sandbox
