#include "vrx/session_send.hpp"

#include "support/fakes/fake_vrx_server.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"
#include "vrx/client.hpp"
#include "vrx/vrx.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quenda::vrx {
namespace {

using testing::FakeVrxServer;
using testing::Reply;

// A plain-http server and a TLS one that the client trusts, so that a URL of either scheme can
// be sent and each server tells what reached it.
class BothSchemes {
public:
    BothSchemes()
        : certificate_(quenda::testing::MakeLoopbackCertificate(dir_.Path())),
          tls(certificate_.certificateFile, certificate_.keyFile) {
        // After both servers: each one's construction resets the client.
        if (!ConfigureClient(certificate_.certificateFile, {})) throw std::runtime_error("client not configured");
    }

private:
    quenda::testing::TempDir dir_;
    quenda::testing::TestCertificate certificate_;

public:
    FakeVrxServer plain;
    FakeVrxServer tls;
};

TEST(SessionSendTest, AnHttpsSessionSendsNothingOverPlainHttp) {
    BothSchemes servers;
    for (FakeVrxServer* server : {&servers.plain, &servers.tls}) {
        server->Script("GET", "/x", Reply(200, "ok"));
        server->Script("POST", "/x", Reply(201, "made"));
    }
    struct Case {
        const char* name;
        std::string sessionScheme;
        bool toTls;
        std::optional<std::string> cookie;
        std::optional<BodySource> body;
        bool wantSent;
    };
    const Case cases[] = {
        {"http session, http URL, cookie", "http", false, "sid=abc", std::nullopt, true},
        {"http session, http URL, body", "http", false, std::nullopt, std::string("{}"), true},
        {"http session, https URL, cookie", "http", true, "sid=abc", std::nullopt, true},
        {"https session, https URL, cookie", "https", true, "sid=abc", std::nullopt, true},
        {"https session, https URL, body", "https", true, std::nullopt, std::string("{}"), true},
        {"https session, http URL, cookie", "https", false, "sid=abc", std::nullopt, false},
        {"https session, http URL, cookie and body", "https", false, "sid=abc", std::string("{}"), false},
        {"https session, http URL, body", "https", false, std::nullopt, std::string("{\"k\":1}"), false},
        // Nothing at all crosses in clear, so no request can be the one that leaks.
        {"https session, http URL, neither", "https", false, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer& target = c.toTls ? servers.tls : servers.plain;
        const size_t plainBefore = servers.plain.Requests().size();
        const size_t targetBefore = target.Requests().size();
        Vrx session = servers.tls.MakeVrx();
        session.Scheme = c.sessionScheme;
        const std::string url = target.Url("/x");

        auto sent = answerOf(sendRequest(
            session, {.method = c.body ? "POST" : "GET", .url = url, .body = c.body, .cookie = c.cookie}));
        if (c.wantSent) {
            ASSERT_TRUE(sent.has_value()) << sent.error().Text();
            ASSERT_EQ(target.Requests().size(), targetBefore + 1);
            EXPECT_EQ(target.Requests().back().Header("Cookie"), c.cookie.value_or(""));
        } else {
            ASSERT_FALSE(sent.has_value());
            EXPECT_EQ(sent.error().Code(), VrxFailure::PlainHttpRefused);
            EXPECT_EQ(sent.error().Text(), "refused to send to \"" + url +
                                               "\": the session speaks https and nothing goes over plain http");
            EXPECT_EQ(servers.plain.Requests().size(), plainBefore) << "nothing reached the plain server";
        }
    }
}

// The refusal stands after the build and before the send's own scheme test, so that an address
// the session could never send keeps the error it had.
TEST(SessionSendTest, AnHttpsSessionRefusesPlainHttpOnlyWhereItWouldBeSent) {
    FakeVrxServer server;
    struct Case {
        const char* name;
        std::string url;
        std::string wantText;
        bool wantRefusal;
    };
    const Case cases[] = {
        {"scheme in upper case", server.Url("/x").replace(0, 4, "HTTP"), "", true},
        {"not well-formed", "http://127.0.0.1:x/", "failed in generating a http request", false},
        {"absent relation", "", "the request address has no scheme", false},
        {"other scheme", "ftp://127.0.0.1/x", "unsupported scheme \"ftp\" in the request address", false},
    };
    Vrx session = server.SignedIn();
    session.Scheme = "https";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sent = answerOf(sendRequest(session, {.method = "GET", .url = c.url, .cookie = session.cookie}));
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error().Code() == VrxFailure::PlainHttpRefused, c.wantRefusal) << sent.error().Text();
        if (!c.wantRefusal) {
            EXPECT_EQ(sent.error().Text(), c.wantText);
        }
    }
    EXPECT_TRUE(server.Requests().empty());
}

std::optional<Error> failureOf(const Result<>& r) { return r ? std::nullopt : std::optional(r.error()); }
template <class T>
std::optional<Error> failureOf(const Result<T>& r) {
    return r ? std::nullopt : std::optional(r.error());
}
std::optional<Error> failureOf(const http::Exchange& e) { return e.error; }
std::optional<Error> failureOf(const AdminCreation& c) { return c.Failure; }
std::optional<Error> failureOf(const Decoded<LDAPUser>& d) { return d.Failure; }

// Every operation goes through the one send: an https session whose server lists its resources
// under plain http gets none of them there, whatever it calls.
TEST(SessionSendTest, NoOperationOfAnHttpsSessionReachesAPlainHttpEntryPoint) {
    BothSchemes servers;
    servers.tls.Script("GET", "/6.7/elements", Reply(200, "{}"));
    Vrx session = servers.plain.SignedIn();  // every entry point on the plain server
    session.Scheme = "https";
    session.Port = std::to_string(servers.tls.Server().Port());  // its own address on TLS
    const std::string plainUrl = servers.plain.Url("/rest/admin_user/7");
    struct Case {
        const char* name;
        std::function<std::optional<Error>(Vrx&)> call;
        bool keepsCode;  // false where the operation puts a fixed failure of its own in place
    };
    const Case cases[] = {
        {"Logout", [](Vrx& v) { return failureOf(v.Logout()); }, true},
        {"GetHttp", [&](Vrx& v) { return failureOf(v.GetHttp(plainUrl)); }, true},
        {"FindExternalLdap", [](Vrx& v) { return failureOf(v.FindExternalLdap()); }, true},
        {"FindExternalActiveDirectory", [](Vrx& v) { return failureOf(v.FindExternalActiveDirectory("a.b")); }, true},
        {"ExternalLdapDomain", [](Vrx& v) { return failureOf(v.ExternalLdapDomain("a.b")); }, true},
        {"ActiveDirectoryServerAddress", [&](Vrx& v) { return failureOf(v.ActiveDirectoryServerAddress(plainUrl)); },
         true},
        {"ExternalLdapDomainAt", [&](Vrx& v) { return failureOf(v.ExternalLdapDomainAt(plainUrl)); }, true},
        {"CreateActiveDirectoryLdap", [](Vrx& v) { return failureOf(v.CreateActiveDirectoryLdap({})); }, true},
        {"CreateLdapExternalUser", [](Vrx& v) { return failureOf(v.CreateLdapExternalUser({})); }, true},
        {"GetAllAdmins", [](Vrx& v) { return failureOf(v.GetAllAdmins()); }, true},
        {"CreateAdmin", [](Vrx& v) { return failureOf(v.CreateAdmin({})); }, true},
        {"UpdateUser", [](Vrx& v) { return failureOf(v.UpdateUser({})); }, true},
        {"DisableEnableUser", [&](Vrx& v) { return failureOf(v.DisableEnableUser("ann", plainUrl)); }, true},
        {"FindAllGroups", [&](Vrx& v) { return failureOf(v.FindAllGroups(plainUrl)); }, false},
        {"FindAllUsers", [&](Vrx& v) { return failureOf(v.FindAllUsers(plainUrl)); }, false},
        {"ExternalAldapUser", [&](Vrx& v) { return failureOf(v.ExternalAldapUser(plainUrl)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto failure = c.call(session);
        ASSERT_TRUE(failure.has_value());
        if (c.keepsCode) {
            EXPECT_EQ(failure->Code(), VrxFailure::PlainHttpRefused) << failure->Text();
        }
        EXPECT_TRUE(session.SetCookie) << "a refused sign-out keeps the session";
    }
    EXPECT_TRUE(servers.plain.Requests().empty());
}

}  // namespace
}  // namespace quenda::vrx
