#include "vrx/vrx.hpp"

#include "support/fakes/fake_vrx_server.hpp"
#include "support/fakes/raw_http_capture.hpp"

#include <gtest/gtest.h>

namespace quenda::vrx {
namespace {

using testing::Answer;
using testing::FakeVrxServer;

TEST(AdminListTest, BodyOn200AndStatusErrorOtherwise) {
    FakeVrxServer server;
    server.Script("GET", "/rest/admin_user", Answer{200, R"({"result":[]})", {}});
    auto body = server.SignedIn().GetAllAdmins();
    ASSERT_TRUE(body.has_value()) << body.error().Text();
    EXPECT_EQ(*body, R"({"result":[]})");
    EXPECT_EQ(server.Requests().at(0).Header("Cookie"), "sid=abc");

    server.Script("GET", "/rest/admin_user", Answer{403, "", {}});
    auto denied = server.SignedIn().GetAllAdmins();
    ASSERT_FALSE(denied.has_value());
    EXPECT_EQ(denied.error().Text(), "Failed in requesting the admins from Vrx with http status: 403");
    EXPECT_EQ(denied.error().GetKind(), Error::Kind::Stack);

    EXPECT_FALSE(server.MakeVrx().GetAllAdmins().has_value());
}

TEST(AdminCreateTest, StatusBodyAndTheFailureStatus400) {
    FakeVrxServer server;
    server.Script("POST", "/rest/admin_user", Answer{201, "created", {}});
    UserCreation user;
    user.Name = "ann";
    auto created = server.SignedIn().CreateAdmin(user);
    EXPECT_FALSE(created.Failure.has_value());
    EXPECT_EQ(created.Status, 201);
    EXPECT_EQ(created.Body, "created");
    auto request = server.Requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, *ToJson(user));
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.Header("Cookie"), "sid=abc");

    // The server's own 400 comes back without a failure.
    server.Script("POST", "/rest/admin_user", Answer{400, "bad", {}});
    auto refused = server.SignedIn().CreateAdmin(user);
    EXPECT_FALSE(refused.Failure.has_value());
    EXPECT_EQ(refused.Status, 400);
    EXPECT_EQ(refused.Body, "bad");

    Vrx unreachable = server.SignedIn();
    (*unreachable.EntryPoints)["admin_user"] = "http://127.0.0.1:1/rest/admin_user";
    auto lost = unreachable.CreateAdmin(user);
    EXPECT_TRUE(lost.Failure.has_value());
    EXPECT_EQ(lost.Status, 400);
    EXPECT_FALSE(lost.Body.has_value());

    UserCreation unwritable = user;
    unwritable.Comment = nlohmann::json(std::numeric_limits<double>::quiet_NaN());
    const size_t sent = server.Requests().size();
    auto notWritten = server.SignedIn().CreateAdmin(unwritable);
    EXPECT_TRUE(notWritten.Failure.has_value());
    EXPECT_EQ(notWritten.Status, 400);
    EXPECT_EQ(server.Requests().size(), sent);
}

TEST(AdminUpdateTest, FetchesTheTagThenPutsTheRecord) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> getHeaders;
        std::string wantEtag;
    };
    const Case cases[] = {
        {"tag passed on", {{"ETag", "\"v1\""}, {"Etag", "\"v2\""}}, "\"v1\""},
        {"no tag", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.Script("GET", "/rest/admin_user/42", Answer{500, "ignored", c.getHeaders});
        server.Script("PUT", "/rest/admin_user/42", Answer{200, "updated", {}});
        UserData user;
        user.Key = 42;
        user.Name = "ann";
        auto exchange = server.SignedIn().UpdateUser(user);
        ASSERT_FALSE(exchange.error.has_value()) << exchange.error->Text();
        EXPECT_EQ(exchange.response->body, "updated");
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].Header("Cookie"), "sid=abc");
        EXPECT_EQ(requests[1].method, "PUT");
        EXPECT_EQ(requests[1].path, "/rest/admin_user/42");
        EXPECT_EQ(requests[1].Header("Etag"), c.wantEtag);
        EXPECT_EQ(requests[1].Header("Content-Type"), "application/json");
        EXPECT_EQ(requests[1].body, *ToJson(user));
    }
}

TEST(AdminUpdateTest, WithoutATagTheHeaderGoesOutEmpty) {
    quenda::testing::RawHttpCapture raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    FakeVrxServer server;
    Vrx vrx = server.SignedIn();
    (*vrx.EntryPoints)["admin_user"] = raw.Url("/rest/admin_user");
    UserData user;
    user.Key = 42;
    auto exchange = vrx.UpdateUser(user);
    ASSERT_FALSE(exchange.error.has_value()) << exchange.error->Text();
    auto requests = raw.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("GET /rest/admin_user/42 HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_EQ(requests[1].rfind("PUT /rest/admin_user/42 HTTP/1.1\r\n", 0), 0u) << requests[1];
    EXPECT_NE(requests[1].find("\r\nEtag:\r\n"), std::string::npos) << requests[1];
}

TEST(AdminUpdateTest, FailedFetchIsPrintedAndReturned) {
    FakeVrxServer server;
    Vrx vrx = server.SignedIn();
    (*vrx.EntryPoints)["admin_user"] = "http://127.0.0.1:1/rest/admin_user";
    ::testing::internal::CaptureStdout();
    auto exchange = vrx.UpdateUser(UserData{});
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(exchange.error.has_value());
    EXPECT_FALSE(exchange.response.has_value());
    EXPECT_EQ(printed, exchange.error->Text() + "\n");

    server.Script("GET", "/rest/admin_user/0", Answer{200, "", {}});
    UserData unwritable;
    unwritable.Comment = nlohmann::json(std::numeric_limits<double>::infinity());
    auto notWritten = server.SignedIn().UpdateUser(unwritable);
    ASSERT_TRUE(notWritten.error.has_value());
    EXPECT_EQ(notWritten.error->Text(), "Failed in marshalling");
    EXPECT_EQ(notWritten.error->GetKind(), Error::Kind::Stack);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(AdminEnableTest, SearchesFetchesThenStreamsTheUserBack) {
    struct Case {
        const char* name;
        std::string userName;
        std::string wantFilter;  // as on the request line
    };
    const Case cases[] = {
        {"blank becomes plus", "ann lee", "ann+lee"},
        {"ampersand escaped", "a&b", "a%26b"},
        {"unreserved kept, others escaped", "a-_.~/\xC3\xA9", "a-_.~%2F%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVrxServer server;
        server.Script("GET", "/6.7/elements", Answer{200, "{}", {{"Etag", "search-tag"}}});
        const std::string userBody(70000, 'u');  // larger than one read, so it takes several chunks
        server.Script("GET", "/rest/admin_user/7", Answer{200, userBody, {{"Etag", "own-tag"}}});
        server.Script("PUT", "/rest/admin_user/7/enable_disable", Answer{200, "done", {}});
        auto exchange = server.SignedIn().DisableEnableUser(c.userName, server.Url("/rest/admin_user/7"));
        ASSERT_FALSE(exchange.error.has_value()) << exchange.error->Text();
        EXPECT_EQ(exchange.response->body, "done");

        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].target,
                  "/6.7/elements?filter=" + c.wantFilter + "&filter_context=admin_user&exact_match=True");
        EXPECT_EQ(requests[0].Header("Cookie"), "sid=abc");
        EXPECT_EQ(requests[1].path, "/rest/admin_user/7");
        EXPECT_EQ(requests[2].method, "PUT");
        EXPECT_EQ(requests[2].Header("Etag"), "search-tag");
        EXPECT_EQ(requests[2].Header("Content-Type"), "application/json");
        EXPECT_EQ(requests[2].Header("Cookie"), "sid=abc");
        EXPECT_EQ(requests[2].Header("Transfer-Encoding"), "chunked");
        EXPECT_FALSE(requests[2].Has("Content-Length"));
        EXPECT_EQ(requests[2].body, userBody);
    }
}

TEST(AdminEnableTest, StopsAtTheFirstFailedFetch) {
    FakeVrxServer server;
    Vrx vrx = server.SignedIn();
    auto noUser = vrx.DisableEnableUser("ann", "");
    EXPECT_TRUE(noUser.error.has_value());
    EXPECT_EQ(server.Requests().size(), 1u);

    vrx.Scheme = "gopher";
    auto badScheme = vrx.DisableEnableUser("ann", server.Url("/u"));
    ASSERT_TRUE(badScheme.error.has_value());
    EXPECT_EQ(badScheme.error->Text(), "the Field Scheme must be http or https");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(AdminBrowseTest, GroupsAndUsersByType) {
    const std::string mixed =
        R"({"result":[{"type":"external_ldap_user_group","name":"g1"},{"type":"external_ldap_user","name":"u1"},)"
        R"({"type":"external_ldap_user_group","name":"g2"},{"name":"untyped"}]})";
    FakeVrxServer server;
    server.Script("GET", "/dom/browse", Answer{500, mixed, {}});
    Vrx vrx = server.SignedIn();

    auto groups = vrx.FindAllGroups(server.Url("/dom"));
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ(groups->at(0).at("name"), "g1");
    EXPECT_EQ(groups->at(1).at("name"), "g2");
    auto users = vrx.FindAllUsers(server.Url("/dom"));
    ASSERT_TRUE(users.has_value());
    ASSERT_EQ(users->size(), 1u);
    EXPECT_EQ(users->at(0).at("name"), "u1");
    EXPECT_EQ(server.Requests().at(0).Header("Cookie"), "sid=abc");

    server.Script("GET", "/dom/browse", Answer{200, "<html>", {}});
    auto htmlGroups = vrx.FindAllGroups(server.Url("/dom"));
    ASSERT_TRUE(htmlGroups.has_value());
    EXPECT_TRUE(htmlGroups->empty());
    EXPECT_FALSE(vrx.FindAllUsers(server.Url("/dom")).has_value());

    server.Script("GET", "/dom/browse", Answer{200, R"({"other":[]})", {}});
    EXPECT_TRUE(vrx.FindAllUsers(server.Url("/dom"))->empty());

    for (auto result : {vrx.FindAllGroups("http://127.0.0.1:1/dom"), vrx.FindAllUsers("")}) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().Text(), "got null point response");
        EXPECT_EQ(result.error().GetKind(), Error::Kind::Stack);
    }
}

TEST(AdminBrowseTest, ExternalUserRecord) {
    FakeVrxServer server;
    server.Script("GET", "/users/9",
                  Answer{404, R"({"days_left":"7","display_name":"Ann","key":9,"ready_only":true})", {}});
    Vrx vrx = server.SignedIn();
    auto user = vrx.ExternalAldapUser(server.Url("/users/9"));
    ASSERT_TRUE(user.Failure.has_value());
    EXPECT_EQ(user.Value.DisplayName, "Ann");
    EXPECT_EQ(user.Value.Key, 9);
    EXPECT_TRUE(user.Value.ReadyOnly);
    EXPECT_EQ(user.Value.DaysLeft, 0);

    auto none = vrx.ExternalAldapUser("http://127.0.0.1:1/users/9");
    ASSERT_TRUE(none.Failure.has_value());
    EXPECT_EQ(none.Failure->Text(), "got null point response");
    EXPECT_EQ(none.Failure->GetKind(), Error::Kind::Stack);
}

}  // namespace
}  // namespace quenda::vrx
