/*
 * Checks which statuses count as redirects and what the follow-up request looks like. The status
 * decides about the method, the body and the headers that describe it, while the last argument of
 * RedirectedRequest, true here when both URLs share a host, decides about credentials. Nothing is
 * sent: the tests compare the Request that comes back, or the lack of one.
 */
#include "http/redirect_rules.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quenda::http {
namespace {

TEST(IsFollowedRedirectTest, OnlyTheFiveRedirectStatuses) {
    for (long status : {301L, 302L, 303L, 307L, 308L}) EXPECT_TRUE(IsFollowedRedirect(status)) << status;
    // 304, 305 and 306 lie between accepted statuses, so a plain range check from 301 to 308 would
    // fail here.
    for (long status : {200L, 300L, 304L, 305L, 306L, 309L, 400L}) EXPECT_FALSE(IsFollowedRedirect(status)) << status;
}

TEST(RedirectedRequestTest, MethodAndBodyFollowTheStatus) {
    // Never read in this test; only its address matters, to tell a request with a stream from one
    // without.
    std::istringstream stream("streamed");
    struct Case {
        const char* name;
        long status;
        const char* method;
        std::optional<std::string> body;
        std::istream* bodyStream;
        std::optional<std::string> wantMethod;  // nullopt: the request cannot be repeated
        std::optional<std::string> wantBody;
        bool wantStream;
    };
    // A 307 or 308 has to send the body again. A string can be sent twice, but a stream already
    // read for the first request cannot, so that row wants no request at all. With both set, the
    // string is enough and the stream pointer is carried along. An empty body is still a body: the
    // 308 row must hand on "" and not nullopt.
    const Case cases[] = {
        {"302 turns POST into GET", 302, "POST", "b", nullptr, "GET", std::nullopt, false},
        {"301 turns PUT into GET", 301, "PUT", "b", nullptr, "GET", std::nullopt, false},
        {"303 turns DELETE into GET", 303, "DELETE", std::nullopt, nullptr, "GET", std::nullopt, false},
        {"303 drops the body of a GET", 303, "GET", "b", nullptr, "GET", std::nullopt, false},
        {"303 keeps HEAD", 303, "HEAD", std::nullopt, nullptr, "HEAD", std::nullopt, false},
        {"302 drops a stream", 302, "POST", std::nullopt, &stream, "GET", std::nullopt, false},
        {"307 keeps POST and its body", 307, "POST", "b", nullptr, "POST", "b", false},
        {"308 keeps PUT and an empty body", 308, "PUT", "", nullptr, "PUT", "", false},
        {"307 keeps an odd method", 307, "PROPFIND", std::nullopt, nullptr, "PROPFIND", std::nullopt, false},
        {"307 cannot repeat a spent stream", 307, "POST", std::nullopt, &stream, std::nullopt, std::nullopt, false},
        {"308 prefers the in-memory body over the stream", 308, "PUT", "b", &stream, "PUT", "b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request current{c.method, "http://h/a", {}, c.body, c.bodyStream};
        auto next = RedirectedRequest(current, c.status, "http://h/b", true);
        // Has to be fatal: the lines below dereference both optionals, and skipping the row is
        // right only when both are empty.
        ASSERT_EQ(next.has_value(), c.wantMethod.has_value());
        if (!next) continue;
        EXPECT_EQ(next->url, "http://h/b");
        EXPECT_EQ(next->method, *c.wantMethod);
        EXPECT_EQ(next->body, c.wantBody);
        EXPECT_EQ(next->bodyStream != nullptr, c.wantStream);
    }
}

TEST(RedirectedRequestTest, HeadersThatNoLongerFitStayBehind) {
    // The lower case "cookie" makes sure that headers are dropped without regard to case.
    const HeaderList given = {{"Authorization", "Bearer t"}, {"cookie", "s=1"},         {"Cookie2", "x"},
                              {"WWW-Authenticate", "w"},     {"Content-Type", "a/b"},   {"Content-Length", "1"},
                              {"X-Custom", "kept"}};
    // Dereferences without a check, so the result passed in must hold a request. Spelling and
    // order are kept, and the comparisons below rely on both.
    auto names = [](const std::optional<Request>& r) {
        std::vector<std::string> out;
        for (const auto& h : r->headers) out.push_back(h.first);
        return out;
    };
    Request post{"POST", "http://h/a", given, "b", nullptr};

    auto sameHost307 = RedirectedRequest(post, 307, "http://h/b", true);
    EXPECT_EQ(names(sameHost307), (std::vector<std::string>{"Authorization", "cookie", "Cookie2", "WWW-Authenticate",
                                                            "Content-Type", "Content-Length", "X-Custom"}));
    // On another host the four authentication and cookie headers go, which leaves 3 of 7. The
    // content headers stay because a 307 still sends the body.
    auto otherHost307 = RedirectedRequest(post, 307, "http://o/b", false);
    EXPECT_EQ(names(otherHost307), (std::vector<std::string>{"Content-Type", "Content-Length", "X-Custom"}));
    // The body is dropped, so the two headers describing it go too, which leaves 5 of 7; the
    // credentials stay with their host.
    auto sameHost302 = RedirectedRequest(post, 302, "http://h/b", true);
    EXPECT_EQ(names(sameHost302),
              (std::vector<std::string>{"Authorization", "cookie", "Cookie2", "WWW-Authenticate", "X-Custom"}));
}

}  // namespace
}  // namespace quenda::http
