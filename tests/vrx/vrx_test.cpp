#include "vrx/vrx.hpp"

#include "support/fakes/fake_vrx_server.hpp"
#include "support/fakes/raw_http_capture.hpp"

#include <gtest/gtest.h>

namespace quenda::vrx {
namespace {

using testing::Answer;
using testing::FakeVrxServer;

const std::string LoginBody = R"({"authenticationkey":"key","domain":"Shared Domain"})";

TEST(VrxLoginTest, SignsInThenLoadsEntryPoints) {
    FakeVrxServer server;
    server.ScriptSignIn();
    Vrx vrx = server.MakeVrx();
    auto result = vrx.Login();
    ASSERT_TRUE(result.has_value()) << result.error().Text();

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/6.7/login");
    EXPECT_EQ(requests[0].body, LoginBody);
    EXPECT_EQ(requests[0].body.size(), 49u + 3u);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].Header("Content-Length"), "52");
    EXPECT_FALSE(requests[0].Has("Cookie"));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/6.7/api");
    EXPECT_FALSE(requests[1].Has("Cookie"));
    EXPECT_FALSE(requests[1].Has("Content-Length"));
    EXPECT_TRUE(requests[1].body.empty());

    EXPECT_TRUE(vrx.SetCookie);
    EXPECT_EQ(vrx.cookie, "sid=abc");
    ASSERT_TRUE(vrx.EntryPoints.has_value());
    EXPECT_EQ(vrx.EntryPoints->at("logout"), server.Url("/rest/logout"));
    EXPECT_EQ(vrx.EntryPoints->size(), 5u);

    // Already signed in: nothing more is sent.
    EXPECT_TRUE(vrx.Login().has_value());
    EXPECT_EQ(server.Requests().size(), 2u);
    // The pair goes back on the signed-in requests.
    ASSERT_TRUE(vrx.GetHttp(server.Url("/probe")).has_value());
    EXPECT_EQ(server.Requests().back().Header("Cookie"), "sid=abc");
}

TEST(VrxLoginTest, AccessKeyIsWrittenByTheJsonRules) {
    struct Case {
        const char* name;
        std::string key;
        std::string wantBody;
    };
    const Case cases[] = {
        {"empty key", "", R"({"authenticationkey":"","domain":"Shared Domain"})"},
        {"escaped key", "a\"<&\\\n", R"({"authenticationkey":"a\"\u003c\u0026\\\n","domain":"Shared Domain"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.ScriptSignIn();
        Vrx vrx = server.MakeVrx();
        vrx.AccessKey = c.key;
        ASSERT_TRUE(vrx.Login().has_value());
        EXPECT_EQ(server.Requests().at(0).body, c.wantBody);
    }
}

TEST(VrxLoginTest, KeepsTheFirstCookieUpToItsSemicolon) {
    struct Case {
        const char* name;
        std::vector<std::string> setCookies;
        std::string want;
    };
    const Case cases[] = {
        {"attributes dropped", {"sid=abc; Path=/; Expires=Wed, 21 Oct 2037 07:28:00 GMT; HttpOnly"}, "sid=abc"},
        {"no attributes", {"sid=abc"}, "sid=abc"},
        // Blanks at the ends of a field value are not part of it; those inside are kept.
        {"nothing trimmed before the semicolon", {"sid=a b ;Path=/"}, "sid=a b "},
        {"later fields ignored", {"first=1; Path=/", "second=2"}, "first=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.ScriptSignIn();
        Answer login{200, "{}", {}};
        for (const auto& value : c.setCookies) login.headers.emplace_back("Set-Cookie", value);
        server.Script("POST", "/6.7/login", login);
        Vrx vrx = server.MakeVrx();
        ASSERT_TRUE(vrx.Login().has_value());
        EXPECT_EQ(vrx.cookie, c.want);
    }
}

TEST(VrxLoginTest, FailuresWithTheirKinds) {
    using Kind = Error::Kind;
    struct Case {
        const char* name;
        std::function<void(Vrx&, FakeVrxServer&)> arrange;
        std::string want;  // the text, or its start for a wrapping error
        Kind kind;
        size_t wantRequests;
    };
    const Case cases[] = {
        {"hostname empty, port too", [](Vrx& v, FakeVrxServer&) { v.Hostname.clear(); v.Port.clear(); },
         "the Field HostName cannot be empty", Kind::Stack, 0},
        {"port empty", [](Vrx& v, FakeVrxServer&) { v.Port.clear(); }, "the Field Port cannot be empty", Kind::Stack, 0},
        {"api version empty", [](Vrx& v, FakeVrxServer&) { v.APIVersion.clear(); },
         "the Field APIVersion cannot be empty", Kind::Stack, 0},
        {"unknown scheme", [](Vrx& v, FakeVrxServer&) { v.Scheme = "ftp"; }, "the Field Scheme must be http or https",
         Kind::Stack, 0},
        {"port not a number", [](Vrx& v, FakeVrxServer&) { v.Port = "80a"; }, "failed in generating a http request",
         Kind::Plain, 0},
        {"unauthorized", [](Vrx&, FakeVrxServer& s) { s.Script("POST", "/6.7/login", Answer{401, "no", {}}); },
         "unexpected http status 401 received", Kind::Stack, 1},
        {"no cookie", [](Vrx&, FakeVrxServer& s) { s.Script("POST", "/6.7/login", Answer{200, "{}", {}}); },
         "login response does not contain any cookies", Kind::Stack, 1},
        {"redirect loop",
         [](Vrx& v, FakeVrxServer& s) {
             s.Script("POST", "/6.7/login", Answer{307, "", {{"Location", "/6.7/login"}}});
             v.AccessKey = "secret-key";
         },
         "An error occurs during login process: ", Kind::Wrapping, 10},
        {"entry points not found", [](Vrx&, FakeVrxServer& s) { s.Script("GET", "/6.7/api", Answer{404, "", {}}); },
         "Failed in loading EntryPoints", Kind::Stack, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.ScriptSignIn();
        Vrx vrx = server.MakeVrx();
        c.arrange(vrx, server);
        auto result = vrx.Login();
        ASSERT_FALSE(result.has_value());
        if (c.kind == Kind::Wrapping) {
            EXPECT_EQ(result.error().Text().rfind(c.want, 0), 0u) << result.error().Text();
            EXPECT_GT(result.error().Text().size(), c.want.size());
            EXPECT_EQ(result.error().Text().find("secret-key"), std::string::npos);
        } else {
            EXPECT_EQ(result.error().Text(), c.want);
        }
        EXPECT_EQ(result.error().GetKind(), c.kind);
        EXPECT_EQ(server.Requests().size(), c.wantRequests);
        // Every failure before the cookie arrives leaves the record as it was.
        if (c.want != "Failed in loading EntryPoints") {
            EXPECT_FALSE(vrx.SetCookie);
            EXPECT_TRUE(vrx.cookie.empty());
            EXPECT_FALSE(vrx.EntryPoints.has_value());
        }
    }
}

TEST(VrxLoginTest, UnreachableServerIsReportedAsAnEmptyResponse) {
    Vrx vrx;
    vrx.Hostname = "127.0.0.1";
    {
        // A port that was just in use and is closed now.
        FakeVrxServer gone;
        vrx.Port = std::to_string(gone.Server().Port());
    }
    vrx.APIVersion = "6.7";
    auto result = vrx.Login();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().Text(), "request timeout: an empty response is received ");
    EXPECT_EQ(result.error().GetKind(), Error::Kind::Stack);
}

TEST(VrxLoginTest, FailedEntryPointLoadKeepsTheCookieAndSignsInAtOnceLater) {
    FakeVrxServer server;
    server.ScriptSignIn();
    server.Script("GET", "/6.7/api", Answer{404, "", {}});
    Vrx vrx = server.MakeVrx();
    ASSERT_FALSE(vrx.Login().has_value());
    EXPECT_TRUE(vrx.SetCookie);
    EXPECT_EQ(vrx.cookie, "sid=abc");
    EXPECT_FALSE(vrx.EntryPoints.has_value());
    EXPECT_TRUE(vrx.Login().has_value());
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_FALSE(vrx.EntryPoints.has_value());
}

TEST(VrxEntryPointsTest, LoadRules) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::map<std::string, std::string>> before;
        std::optional<std::string> wantError;
        std::optional<std::map<std::string, std::string>> want;
    };
    const std::map<std::string, std::string> old{{"kept", "http://h/kept"}, {"a", "http://h/old"}};
    const Case cases[] = {
        {"later duplicate wins",
         {200, R"({"entry_point":[{"rel":"a","href":"1"},{"rel":"a","href":"2"}]})", {}}, std::nullopt,
         std::nullopt, std::map<std::string, std::string>{{"a", "2"}}},
        {"entries not named stay", {200, R"({"entry_point":[{"rel":"a","href":"new"}]})", {}}, old, std::nullopt,
         std::map<std::string, std::string>{{"kept", "http://h/kept"}, {"a", "new"}}},
        {"null list creates an empty map", {200, R"({"entry_point":null})", {}}, std::nullopt, std::nullopt,
         std::map<std::string, std::string>{}},
        {"only the first value is read", {200, R"({"Entry_Point":[{"REL":"a","Href":"1"}]}<html>)", {}},
         std::nullopt, std::nullopt, std::map<std::string, std::string>{{"a", "1"}}},
        {"status other than 200", {500, R"({"entry_point":[]})", {}}, old, "received  unexpected http status code", old},
        {"not JSON", {200, "<html>", {}}, old, "failed in decoding EntryPoints", old},
        {"wrong type", {200, R"({"entry_point":[{"rel":"a","href":1}]})", {}}, old,
         "failed in decoding EntryPoints", old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.Script("GET", "/6.7/api", c.answer);
        Vrx vrx = server.MakeVrx();
        vrx.EntryPoints = c.before;
        auto result = vrx.loadEntryPoints();
        if (c.wantError) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().Text(), *c.wantError);
            EXPECT_EQ(result.error().GetKind(), Error::Kind::Stack);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().Text();
        }
        EXPECT_EQ(vrx.EntryPoints, c.want);
    }
}

TEST(VrxLogoutTest, OnlyA204SignsOut) {
    struct Case {
        const char* name;
        int status;
        bool wantSignedIn;
    };
    const Case cases[] = {{"no content", 204, false}, {"ok", 200, true}, {"unauthorized", 401, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.Script("PUT", "/rest/logout", Answer{c.status, "", {}});
        Vrx vrx = server.SignedIn();
        ASSERT_TRUE(vrx.Logout().has_value());
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "PUT");
        EXPECT_EQ(requests[0].Header("Cookie"), "sid=abc");
        EXPECT_EQ(requests[0].Header("Content-Length"), "0");
        EXPECT_EQ(vrx.SetCookie, c.wantSignedIn);
        EXPECT_EQ(vrx.cookie.empty(), !c.wantSignedIn);
        EXPECT_EQ(vrx.EntryPoints.has_value(), c.wantSignedIn);
    }
}

TEST(VrxLogoutTest, NotSignedInSendsNothingAndTransportErrorsPassThrough) {
    FakeVrxServer server;
    Vrx never = server.MakeVrx();
    EXPECT_TRUE(never.Logout().has_value());
    EXPECT_TRUE(server.Requests().empty());

    // Signed in without entry points: the empty address fails when sent, the record stays.
    Vrx noEntryPoints = server.MakeVrx();
    noEntryPoints.SetCookie = true;
    noEntryPoints.cookie = "sid=abc";
    auto result = noEntryPoints.Logout();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().Text().find("sid=abc"), std::string::npos);
    EXPECT_TRUE(noEntryPoints.SetCookie);
    EXPECT_TRUE(server.Requests().empty());
}

TEST(VrxGetHttpTest, SendsTheCookieAndReturnsAnyStatus) {
    FakeVrxServer server;
    server.Script("GET", "/x", Answer{500, "boom", {}});
    Vrx vrx = server.MakeVrx();
    auto response = vrx.GetHttp(server.Url("/x"));
    ASSERT_TRUE(response.has_value()) << response.error().Text();
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->body, "boom");
    EXPECT_EQ(server.Requests().size(), 1u);

    // Never signed in: the header still goes out, empty.
    quenda::testing::RawHttpCapture raw;
    ASSERT_TRUE(vrx.GetHttp(raw.Url("/raw")).has_value());
    ASSERT_EQ(raw.Requests().size(), 1u);
    EXPECT_NE(raw.Requests()[0].find("\r\nCookie:\r\n"), std::string::npos) << raw.Requests()[0];

    EXPECT_FALSE(vrx.GetHttp("").has_value());
    auto bad = vrx.GetHttp("http://127.0.0.1:x/");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().Text(), "failed in generating a http request");
}

TEST(VrxPlainHttpTest, SendsInClearFromAnHttpsSessionToAPlainHttpUrlOnly) {
    struct Case {
        const char* name;
        std::string scheme;
        std::string url;
        bool want;
    };
    const Case cases[] = {
        {"https to http", "https", "http://h:1/x", true},
        {"https to http in upper case", "https", "HTTP://h:1/x", true},
        {"https to https", "https", "https://h:1/x", false},
        {"https to https in upper case", "https", "HTTPS://h:1/x", false},
        {"http to http", "http", "http://h:1/x", false},
        {"http to https", "http", "https://h:1/x", false},
        // Never sent at all: the send fails on these in its own words.
        {"https to an empty address", "https", "", false},
        {"https to another scheme", "https", "httpx://h:1/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vrx vrx;
        vrx.Scheme = c.scheme;
        EXPECT_EQ(vrx.SendsInClear(c.url), c.want);
    }
}

TEST(VrxPlainHttpTest, PlainHttpEntryPointNamesTheFirstGuardedRelationOnPlainHttp) {
    using Points = std::map<std::string, std::string>;
    const Points allPlain{{"logout", "http://h/o"},
                          {"admin_user", "http://h/u"},
                          {"authentication_service", "http://h/s"},
                          {"active_directory_server", "http://h/a"},
                          {"external_ldap_user_domain", "http://h/e"}};
    Points allTls;
    for (const auto& [rel, url] : allPlain) allTls[rel] = "https" + url.substr(4);
    auto with = [](Points points, const std::string& rel, const std::string& url) {
        points[rel] = url;
        return points;
    };
    struct Case {
        const char* name;
        std::string scheme;
        std::optional<Points> points;
        std::optional<std::string> wantRelation;
        std::string wantUrl;
    };
    const Case cases[] = {
        {"http session", "http", allPlain, std::nullopt, ""},
        {"all https", "https", allTls, std::nullopt, ""},
        {"all plain: the first in order", "https", allPlain, "active_directory_server", "http://h/a"},
        {"sign-out only", "https", with(allTls, "logout", "http://h/o"), "logout", "http://h/o"},
        {"two plain", "https",
         with(with(allTls, "external_ldap_user_domain", "http://h/e"), "authentication_service", "HTTP://h/s"),
         "authentication_service", "HTTP://h/s"},
        // No workflow sends there; its operations are refused by the send itself.
        {"administrators only", "https", with(allTls, "admin_user", "http://h/u"), std::nullopt, ""},
        {"absent relations", "https", Points{{"logout", "https://h/o"}}, std::nullopt, ""},
        {"not signed in", "https", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vrx vrx;
        vrx.Scheme = c.scheme;
        vrx.EntryPoints = c.points;
        auto plain = vrx.PlainHttpEntryPoint();
        ASSERT_EQ(plain.has_value(), c.wantRelation.has_value());
        if (plain) {
            EXPECT_EQ(plain->Relation, *c.wantRelation);
            EXPECT_EQ(plain->Url, c.wantUrl);
        }
    }
}

TEST(VrxInstanceTest, ReplacedByAssignmentAndReset) {
    VrxInstance() = Vrx{"6.7", "h", "8082", "k", std::nullopt, false, "http", ""};
    EXPECT_EQ(VrxInstance().Hostname, "h");
    resetVrxInstanceForTest();
    EXPECT_TRUE(VrxInstance().Hostname.empty());
    EXPECT_EQ(VrxInstance().Scheme, "http");
}

}  // namespace
}  // namespace quenda::vrx
