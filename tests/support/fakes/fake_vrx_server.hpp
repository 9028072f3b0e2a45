#pragma once
// A scripted management server for the client's tests: the sandbox's server (sandbox/server/)
// in its scripted mode, with answers set per method and path while it runs and every request
// recorded, plus sessions of the client made for its address.

#include "server/vrx_server.hpp"
#include "support/fakes/local_http_server.hpp"
#include "vrx/client.hpp"
#include "vrx/vrx.hpp"

#include <functional>
#include <string>

namespace quenda::vrx::testing {

using sandbox::Answer;

// An answer with a status and a body and no extra headers.
[[nodiscard]] inline Answer Reply(int status, std::string body) { return Answer{status, std::move(body), {}}; }

// Owns the server; answers 404 to anything not scripted.
class FakeVrxServer {
public:
    FakeVrxServer() { resetClientForTest(); }
    // Over HTTPS with a PEM certificate and its unencrypted key.
    FakeVrxServer(const std::string& certificateFile, const std::string& keyFile)
        : server_(sandbox::VrxServerOptions{}, certificateFile, keyFile) {
        resetClientForTest();
    }
    // The client goes first, closing its kept connections, so the server need not wait them
    // out; the server stops before the members its handlers use are gone.
    ~FakeVrxServer() {
        resetClientForTest();
        server_.Stop();
    }
    FakeVrxServer(const FakeVrxServer&) = delete;
    FakeVrxServer& operator=(const FakeVrxServer&) = delete;

    void Script(const std::string& method, const std::string& path, Answer answer) {
        server_.Script(method, path, std::move(answer));
    }

    // Runs on the server's thread for every request, before the answer goes out.
    void OnRequest(std::function<void(const httplib::Request&)> hook) { server_.OnRequest(std::move(hook)); }

    // Answers a sign-in with the cookie and the entry points under /rest/*.
    void ScriptSignIn(const std::string& setCookie = "sid=abc; Path=/; HttpOnly") {
        Script("POST", "/6.7/login", Answer{200, "{}", {{"Set-Cookie", setCookie}}});
        std::string doc = R"({"entry_point":[)";
        bool first = true;
        for (const char* rel : {"logout", "admin_user", "authentication_service", "active_directory_server",
                                "external_ldap_user_domain"}) {
            if (!first) doc += ',';
            first = false;
            doc += R"({"rel":")" + std::string(rel) + R"(","href":")" + Url(std::string("/rest/") + rel) + "\"}";
        }
        Script("GET", "/6.7/api", Answer{200, doc + "]}", {}});
    }

    // Answers every exchange of a deploy-vrx run that goes through: the sign-in, the LDAP
    // authentication service, an Active Directory entry named aadds.example.org that is then
    // created again, the external user domain, and the sign-out.
    void ScriptDirectorySetup() {
        ScriptSignIn("sid=abc; Path=/");
        Script("GET", "/rest/authentication_service",
               Reply(200, R"({"result":[{"name":"LDAP Authentication","href":"/auth/2"}]})"));
        Script("GET", "/rest/active_directory_server",
               Reply(200, R"({"result":[{"name":"aadds.example.org","href":"/ad/7"}]})"));
        Script("POST", "/rest/active_directory_server", Reply(201, "{}"));
        Script("POST", "/rest/external_ldap_user_domain", Reply(201, "{}"));
        Script("PUT", "/rest/logout", Reply(204, ""));
    }

    // A session with this server's address, not signed in.
    [[nodiscard]] Vrx MakeVrx() const {
        Vrx vrx;
        vrx.APIVersion = "6.7";
        vrx.Hostname = "127.0.0.1";
        vrx.Port = std::to_string(server_.Port());
        vrx.AccessKey = "key";
        return vrx;
    }

    // A session that holds a cookie and every entry point, without any request.
    [[nodiscard]] Vrx SignedIn() const {
        Vrx vrx = MakeVrx();
        vrx.SetCookie = true;
        vrx.cookie = "sid=abc";
        vrx.EntryPoints.emplace();
        for (const char* rel : {"logout", "admin_user", "authentication_service", "active_directory_server",
                                "external_ldap_user_domain"}) {
            (*vrx.EntryPoints)[rel] = Url(std::string("/rest/") + rel);
        }
        return vrx;
    }

    [[nodiscard]] std::string Url(const std::string& path) const { return server_.Url(path); }
    [[nodiscard]] std::vector<quenda::testing::RecordedRequest> Requests() const { return server_.Requests(); }
    [[nodiscard]] quenda::testing::LocalHttpServer& Server() { return server_.Server(); }

private:
    sandbox::VrxServer server_;
};

}  // namespace quenda::vrx::testing
