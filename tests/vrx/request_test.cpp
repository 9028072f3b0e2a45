/*
 * Checks how a VrxRequest is filled, prepared and sent. Chained setters or direct assignments fill
 * its fields, GenerateRequest validates them and builds RequestObj, and Run sends it, so the tests
 * call them in that order. The first tests look at the prepared request in memory. The last two
 * send to recording servers and compare the headers and bodies that arrived.
 */
#include "vrx/request.hpp"

#include "support/fakes/fake_vrx_server.hpp"
#include "support/fakes/raw_http_capture.hpp"
#include "vrx/client.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quenda::vrx {
namespace {

TEST(VrxRequestTest, ChainableOperations) {
    VrxRequest request;
    // Each setter returns the request itself. A second AddHeader with the same name replaces the
    // first value, so a ends as 2.
    request.Method("put").AddHeader("a", "1").AddHeader("a", "2").Body(std::string("x"));
    EXPECT_EQ(request.MethodName, "PUT");
    ASSERT_TRUE(request.Headers.has_value());
    EXPECT_EQ(request.Headers->at("a"), "2");
    ASSERT_TRUE(request.BodyData.has_value());
    EXPECT_EQ(std::get<std::string>(*request.BodyData), "x");

    VrxRequest other;
    const std::map<std::string, std::string> given{{"b", "1"}, {"c", "2"}};
    other.AddHeaders(given);
    EXPECT_EQ(*other.Headers, given);
    other.AddHeaders({{"c", "3"}, {"d", "4"}});
    EXPECT_EQ(*other.Headers, (std::map<std::string, std::string>{{"b", "1"}, {"c", "3"}, {"d", "4"}}));
    // The request keeps its own map: adding d to it must not grow the caller's.
    EXPECT_EQ(given.size(), 2u);
    EXPECT_EQ(other.Method("get").MethodName, "GET");
}

TEST(VrxRequestTest, CanonicalHeaderNames) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    // The first letter and the letter after each hyphen become capitals and the others small;
    // digits and underscores start no new word, so x-abc_def-1x gives X-Abc_def-1x. A character
    // not allowed in a header name leaves the whole name unchanged.
    const Case cases[] = {
        {"lower", "content-type", "Content-Type"},
        {"upper", "CONTENT-TYPE", "Content-Type"},
        {"etag", "ETag", "Etag"},
        {"cookie", "cookie", "Cookie"},
        {"digits and underscore", "x-abc_def-1x", "X-Abc_def-1x"},
        {"leading hyphen", "-a", "-A"},
        {"blank keeps the name", "content type", "content type"},
        {"colon keeps the name", "a:b", "a:b"},
        {"non-ASCII keeps the name", "caf\xC3\xA9-x", "caf\xC3\xA9-x"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanonicalHeaderName(c.input), c.want);
    }
}

TEST(VrxRequestTest, GenerateBuildsMethodHeadersAndBodyFraming) {
    struct Case {
        const char* name;
        std::string method;
        std::optional<BodySource> body;
        std::string wantMethod;
        std::optional<std::string> wantBody;  // in memory: sent with Content-Length
        bool wantStream;
    };
    auto stream = std::make_shared<std::istringstream>("streamed");
    // No body and an empty body differ here: an engaged empty wantBody means a length of 0 is
    // sent, nullopt means no length at all. PUT and POST without a body get the former, and GET
    // gets the latter even when given an empty buffer.
    const Case cases[] = {
        {"empty method is GET", "", std::nullopt, "GET", std::nullopt, false},
        {"GET without body has no length", "GET", std::nullopt, "GET", std::nullopt, false},
        {"PUT without body has length 0", "PUT", std::nullopt, "PUT", "", false},
        {"POST without body has length 0", "POST", std::nullopt, "POST", "", false},
        {"buffer has its length", "POST", std::string("{}"), "POST", "{}", false},
        {"empty buffer on GET has no length", "GET", std::string(), "GET", std::nullopt, false},
        {"stream goes chunked", "PUT", BodySource(stream), "PUT", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VrxRequest request;
        request.MethodName = c.method;
        request.Url = "http://127.0.0.1:1/x?a=%20b";
        request.BodyData = c.body;
        ASSERT_TRUE(request.GenerateRequest().has_value());
        ASSERT_TRUE(request.RequestObj.has_value());
        EXPECT_EQ(request.RequestObj->method, c.wantMethod);
        EXPECT_EQ(request.RequestObj->url, "http://127.0.0.1:1/x?a=%20b");
        EXPECT_EQ(request.RequestObj->body, c.wantBody);
        EXPECT_EQ(request.RequestObj->bodyStream != nullptr, c.wantStream);
        EXPECT_TRUE(request.RequestObj->headers.empty());
    }

    VrxRequest request;
    request.Url = "http://h/";
    request.AddHeader("content-type", "application/json").AddHeader("COOKIE", "").AddHeader("bad name", "v");
    ASSERT_TRUE(request.GenerateRequest().has_value());
    // The expected list is in byte order of the names as sent, where capitals come before small
    // letters. The raw keys would sort differently, with COOKIE first. An empty value is kept, not
    // dropped.
    EXPECT_EQ(request.RequestObj->headers,
              (http::HeaderList{{"Content-Type", "application/json"}, {"Cookie", ""}, {"bad name", "v"}}));
}

TEST(VrxRequestTest, GenerateFailsOnBadMethodOrUrlAndKeepsThePreparedRequest) {
    struct Case {
        const char* name;
        std::string method;
        std::string url;
    };
    // 70000 is above the highest port, 65535. A % must be followed by two hex digits, so both %zz
    // and %2 are refused.
    const Case cases[] = {
        {"port not a number", "GET", "http://127.0.0.1:abc/x"},
        {"port out of range", "GET", "http://127.0.0.1:70000/x"},
        {"control character", "GET", "http://h/a\nb"},
        {"delete character", "GET", "http://h/a\x7f"},
        {"bad percent escape", "GET", "http://h/a%zz"},
        {"truncated percent escape", "GET", "http://h/a%2"},
        {"blank in the address", "GET", "http://h/a b"},
        {"no host", "GET", "http://"},
        {"blank in method", "GE T", "http://h/"},
        {"slash in method", "GET/", "http://h/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VrxRequest request;
        request.Url = "http://h/first";
        // A good request is prepared first, so that the failing call has something it could
        // overwrite; RequestObj must still hold the first address afterwards.
        ASSERT_TRUE(request.GenerateRequest().has_value());
        request.MethodName = c.method;
        request.Url = c.url;
        auto result = request.GenerateRequest();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().Text(), "failed in generating a http request");
        EXPECT_EQ(result.error().GetKind(), Error::Kind::Plain);
        EXPECT_EQ(request.RequestObj->url, "http://h/first");
    }
}

TEST(VrxRequestTest, AddressesWithoutAUsableSchemeFailWhenSent) {
    struct Case {
        const char* name;
        std::string url;
    };
    // These addresses pass GenerateRequest, so a caller learns of the missing or unsupported
    // scheme only from the error that Run returns.
    const Case cases[] = {
        {"empty", ""},
        {"host and path only", "127.0.0.1/x"},
        {"another protocol", "file:///etc/passwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VrxRequest request;
        request.Url = c.url;
        ASSERT_TRUE(request.GenerateRequest().has_value());
        auto exchange = request.Run();
        EXPECT_FALSE(exchange.response.has_value());
        ASSERT_TRUE(exchange.error.has_value());
    }
    // Nothing has been prepared without a GenerateRequest call, and Run must report that as an
    // error.
    VrxRequest unprepared;
    EXPECT_TRUE(unprepared.Run().error.has_value());
}

TEST(VrxRequestTest, WhatGoesOnTheWire) {
    testing::FakeVrxServer server;
    server.Script("PUT", "/p", testing::Answer{200, "ok", {}});
    server.Script("GET", "/g", testing::Answer{200, "ok", {}});
    server.Script("POST", "/b", testing::Answer{201, "ok", {}});

    VrxRequest put;
    put.Method("put").Url = server.Url("/p");
    put.AddHeaders({{"content-type", "application/json"}, {"x-custom-NAME", "v"}});
    // The 200000 bytes come from a stream whose length is not given, which forces chunked framing.
    // The comparison with the body received shows that no byte is lost or added between chunks.
    const std::string streamed(200000, 's');
    put.Body(std::shared_ptr<std::istream>(std::make_shared<std::istringstream>(streamed)));
    ASSERT_TRUE(put.GenerateRequest().has_value());
    auto exchange = put.Run();
    ASSERT_FALSE(exchange.error.has_value()) << exchange.error->Text();
    EXPECT_EQ(exchange.response->status, 200);
    EXPECT_EQ(exchange.response->body, "ok");

    VrxRequest get;
    get.Url = server.Url("/g");
    ASSERT_TRUE(get.GenerateRequest().has_value());
    EXPECT_EQ(get.Run().response->status, 200);

    VrxRequest post;
    post.MethodName = "POST";
    post.Url = server.Url("/b");
    post.BodyData = std::string("{\"a\":1}");
    ASSERT_TRUE(post.GenerateRequest().has_value());
    EXPECT_EQ(post.Run().response->status, 201);

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].Header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(requests[0].Has("Content-Length"));
    EXPECT_EQ(requests[0].body, streamed);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].Header("X-Custom-Name"), "v");
    EXPECT_EQ(requests[1].method, "GET");
    // A GET without a body announces none, so neither framing header may appear.
    EXPECT_FALSE(requests[1].Has("Content-Length"));
    EXPECT_FALSE(requests[1].Has("Transfer-Encoding"));
    // The body is {"a":1} once the C++ escapes are gone, which is 7 bytes.
    EXPECT_EQ(requests[2].Header("Content-Length"), "7");
    EXPECT_EQ(requests[2].body, "{\"a\":1}");
    // The builder adds no header of its own.
    EXPECT_FALSE(requests[1].Has("Cookie"));
    EXPECT_FALSE(requests[1].Has("Content-Type"));
}

TEST(VrxRequestTest, HeaderNamesAreSentInCanonicalForm) {
    // Reads the raw text of the request, since header names ignore case in HTTP and a lookup by
    // name could hide how they were spelled.
    quenda::testing::RawHttpCapture raw;
    VrxRequest request;
    request.Url = raw.Url("/h");
    request.AddHeaders({{"content-type", "text/plain"}, {"x-custom-NAME", "v"}, {"etag", ""}});
    ASSERT_TRUE(request.GenerateRequest().has_value());
    ASSERT_FALSE(request.Run().error.has_value());
    ASSERT_EQ(raw.Requests().size(), 1u);
    const std::string wire = raw.Requests()[0];
    // The leading line break ties the name to the start of a line, and the trailing one ties down
    // the end of the value.
    EXPECT_NE(wire.find("\r\nContent-Type: text/plain\r\n"), std::string::npos) << wire;
    EXPECT_NE(wire.find("\r\nX-Custom-Name: v\r\n"), std::string::npos) << wire;
    EXPECT_NE(wire.find("\r\nEtag:\r\n"), std::string::npos) << wire;
}

}  // namespace
}  // namespace quenda::vrx
