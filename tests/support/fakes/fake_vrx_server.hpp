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
#include <vector>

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
    // Answers in turn, the last for every later request (sandbox::VrxServer::ScriptInTurn).
    void ScriptInTurn(const std::string& method, const std::string& path, std::vector<Answer> answers) {
        server_.ScriptInTurn(method, path, std::move(answers));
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

    // Where the entries of aadds.example.org are read, and what the Active Directory server
    // entry holds: the address the scripted az of the tests reports.
    [[nodiscard]] std::string DirectoryHref() const { return Url("/rest/active_directory_server/7"); }
    [[nodiscard]] std::string UserDomainHref() const { return Url("/rest/external_ldap_user_domain/9"); }
    static constexpr const char* DirectoryAddress = "20.1.2.3";

    // Answers every exchange of a first deploy-vrx run that goes through: the sign-in, the LDAP
    // authentication service, no Active Directory server entry named aadds.example.org until
    // one is created, then that entry, no external user domain, the creations and the sign-out.
    // Each element reads as deploy-vrx would have made it, for ScriptEntriesExist.
    void ScriptDirectorySetup() {
        ScriptSignIn("sid=abc; Path=/");
        Script("GET", "/rest/authentication_service",
               Reply(200, R"({"result":[{"name":"LDAP Authentication","href":"/auth/2"}]})"));
        ScriptInTurn("GET", "/rest/active_directory_server", {Reply(200, R"({"result":[]})"), directoryList()});
        Script("GET", "/rest/active_directory_server/7",
               Reply(200, R"({"name":"aadds.example.org","address":")" + std::string(DirectoryAddress) + "\"}"));
        Script("GET", "/rest/external_ldap_user_domain", Reply(200, R"({"result":[]})"));
        Script("GET", "/rest/external_ldap_user_domain/9",
               Reply(200, R"({"name":"aadds.example.org","auth_method":"/auth/2","isdefault":true,"ldap_server":[")" +
                              DirectoryHref() + R"("],"read_only":false,"system":false})"));
        Script("POST", "/rest/active_directory_server", Reply(201, "{}"));
        Script("POST", "/rest/external_ldap_user_domain", Reply(201, "{}"));
        Script("PUT", "/rest/logout", Reply(204, ""));
    }

    // Both entries listed from the start, as a first run leaves them.
    void ScriptEntriesExist() {
        Script("GET", "/rest/active_directory_server", directoryList());
        Script("GET", "/rest/external_ldap_user_domain",
               Reply(200, R"({"result":[{"name":"aadds.example.org","href":")" + UserDomainHref() + "\"}]}"));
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
    [[nodiscard]] Answer directoryList() const {
        return Reply(200, R"({"result":[{"name":"aadds.example.org","href":")" + DirectoryHref() + "\"}]}");
    }

    sandbox::VrxServer server_;
};

}  // namespace quenda::vrx::testing
