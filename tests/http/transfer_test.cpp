#include "http/transfer.hpp"

#include "base/unique_fd.hpp"
#include "http/curl_handles.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/fakes/raw_http_capture.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

namespace quenda::http {
namespace {

using testing::LocalHttpServer;
using testing::RawHttpCapture;

Result<Response> transfer(const Request& request, const Options& options = {}) {
    EXPECT_TRUE(LoadCurl().has_value());
    TransferSettings settings;
    settings.options = &options;
    return Transfer(request, settings);
}

std::string replaceHost(std::string text, int port) {
    const std::string marker = "{host}";
    auto at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), "127.0.0.1:" + std::to_string(port));
    return text;
}

TEST(TransferTest, SendsExactlyTheGivenRequest) {
    std::istringstream stream;
    struct Case {
        const char* name;
        Request request;  // url filled in below
        std::string streamText;
        std::string want;  // {host} stands for the capture's address
    };
    const Case cases[] = {
        {"GET without body: no length, no Accept, no User-Agent", {"GET", "", {}, std::nullopt, nullptr}, "",
         "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        {"headers in order, an empty value kept",
         {"GET", "", {{"X-B", "2"}, {"X-A", "1"}, {"Cookie", ""}}, std::nullopt, nullptr}, "",
         "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nX-B: 2\r\nX-A: 1\r\nCookie:\r\n\r\n"},
        {"POST body: a length and nothing else", {"POST", "", {}, "{\"a\":1}", nullptr}, "",
         "POST /p?q=1 HTTP/1.1\r\nHost: {host}\r\nContent-Length: 7\r\n\r\n{\"a\":1}"},
        {"PUT with an empty body says so", {"PUT", "", {}, "", nullptr}, "",
         "PUT /p?q=1 HTTP/1.1\r\nHost: {host}\r\nContent-Length: 0\r\n\r\n"},
        {"POST without body carries no length", {"POST", "", {}, std::nullopt, nullptr}, "",
         "POST /p?q=1 HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        {"GET with a body still sends it", {"GET", "", {}, "q", nullptr}, "",
         "GET /p?q=1 HTTP/1.1\r\nHost: {host}\r\nContent-Length: 1\r\n\r\nq"},
        {"DELETE", {"DELETE", "", {}, std::nullopt, nullptr}, "", "DELETE /p?q=1 HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        {"PATCH with a body", {"PATCH", "", {}, "x", nullptr}, "",
         "PATCH /p?q=1 HTTP/1.1\r\nHost: {host}\r\nContent-Length: 1\r\n\r\nx"},
        {"HEAD", {"HEAD", "", {}, std::nullopt, nullptr}, "", "HEAD /p?q=1 HTTP/1.1\r\nHost: {host}\r\n\r\n"},
        {"an odd method token as given", {"PROPFIND", "", {}, "b", nullptr}, "",
         "PROPFIND /p?q=1 HTTP/1.1\r\nHost: {host}\r\nContent-Length: 1\r\n\r\nb"},
        {"the caller's own Accept and Content-Type go out",
         {"POST", "", {{"Accept", "application/json"}, {"Content-Type", "application/json"}}, "{}", nullptr}, "",
         "POST /p?q=1 HTTP/1.1\r\nHost: {host}\r\nAccept: application/json\r\nContent-Type: application/json\r\n"
         "Content-Length: 2\r\n\r\n{}"},
        {"a stream goes chunked, without Expect", {"POST", "", {}, std::nullopt, &stream}, "hello",
         "POST /p?q=1 HTTP/1.1\r\nHost: {host}\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
        {"an empty stream is one last chunk", {"PUT", "", {}, std::nullopt, &stream}, "",
         "PUT /p?q=1 HTTP/1.1\r\nHost: {host}\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpCapture capture;
        stream.clear();
        stream.str(c.streamText);
        Request request = c.request;
        request.url = capture.Url("/p?q=1");
        auto response = transfer(request);
        ASSERT_TRUE(response) << response.error().Text();
        EXPECT_EQ(response->status, 204);
        auto requests = capture.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], replaceHost(c.want, capture.Port()));
    }
}

TEST(TransferTest, LargeBodiesGoOutWithoutWaitingForContinue) {
    RawHttpCapture capture;
    std::string big(2 * 1024 * 1024, 'x');
    auto response = transfer({"POST", capture.Url(), {}, big, nullptr});
    ASSERT_TRUE(response) << response.error().Text();
    auto requests = capture.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string head = requests[0].substr(0, requests[0].find("\r\n\r\n"));
    EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: 2097152"), std::string::npos) << head;
    EXPECT_TRUE(requests[0].ends_with(big));
}

TEST(TransferTest, RefusesWhatWouldSplitTheRequest) {
    struct Case {
        const char* name;
        Request request;
        std::string wantDetail;
    };
    const Case cases[] = {
        {"blank in the method", {"GE T", "", {}, std::nullopt, nullptr}, "invalid method"},
        {"line break in the method", {"GET\r\nX:", "", {}, std::nullopt, nullptr}, "invalid method"},
        {"empty header name", {"GET", "", {{"", "v"}}, std::nullopt, nullptr}, "invalid header name \"\""},
        {"colon in a header name", {"GET", "", {{"X:Y", "v"}}, std::nullopt, nullptr}, "invalid header name \"X:Y\""},
        {"line break in a value", {"GET", "", {{"X-A", "v\r\nX-Evil: 1"}}, std::nullopt, nullptr},
         "invalid value for header \"X-A\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpCapture capture;
        Request request = c.request;
        request.url = capture.Url();
        auto response = transfer(request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().Text(), request.method + " \"" + request.url + "\": " + c.wantDetail);
        EXPECT_TRUE(capture.Requests().empty());
    }
}

TEST(TransferTest, KeepsTheFinalResponseHeadersOnly) {
    struct Case {
        const char* name;
        std::string response;
        HeaderList wantHeaders;
        std::string wantBody;
    };
    const Case cases[] = {
        {"an interim 100 answer is forgotten",
         "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nX-Final: 2\r\nContent-Length: 2\r\n\r\nok",
         {{"X-Final", "2"}, {"Content-Length", "2"}}, "ok"},
        {"trailers are not headers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Trailer: t\r\n\r\n",
         {{"Transfer-Encoding", "chunked"}}, "ok"},
        {"values trimmed, order and repeats kept, folded lines joined",
         "HTTP/1.1 201 Created\r\nSet-Cookie:  a=1 \r\nX-Folded: one\r\n  two\r\nset-cookie: b=2\r\n"
         "Content-Length: 0\r\n\r\n",
         {{"Set-Cookie", "a=1"}, {"X-Folded", "one two"}, {"set-cookie", "b=2"}, {"Content-Length", "0"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpCapture capture(c.response);
        auto response = transfer({"GET", capture.Url(), {}, std::nullopt, nullptr});
        ASSERT_TRUE(response) << response.error().Text();
        EXPECT_EQ(response->headers, c.wantHeaders);
        EXPECT_EQ(response->body, c.wantBody);
    }
}

TEST(TransferTest, ResponseHeadersAreFoundWithoutRegardToCase) {
    Response response{200, {{"Set-Cookie", "a=1"}, {"X-One", "x"}, {"set-cookie", "b=2"}}, ""};
    EXPECT_EQ(response.Header("x-ONE"), "x");
    EXPECT_EQ(response.Header("SET-COOKIE"), "a=1");
    EXPECT_EQ(response.HeaderValues("Set-cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(response.Header("Missing"), std::nullopt);
    EXPECT_TRUE(response.HeaderValues("Missing").empty());
}

TEST(TransferTest, BodyLimitHoldsWhileReading) {
    LocalHttpServer server;
    server.On("GET", "/hundred", [](const auto&, auto& res) { res.set_content(std::string(100, 'a'), "application/octet-stream"); });
    server.Start();
    struct Case {
        const char* name;
        std::size_t limit;
        bool wantOk;
    };
    const Case cases[] = {{"exactly the limit", 100, true}, {"one byte over", 99, false}, {"the default cap", MaxResponseBodyBytes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.maxBodyBytes = c.limit;
        auto response = transfer({"GET", server.Url("/hundred"), {}, std::nullopt, nullptr}, options);
        ASSERT_EQ(response.has_value(), c.wantOk);
        if (response) {
            EXPECT_EQ(response->body.size(), 100u);
        } else {
            EXPECT_EQ(response.error().Text(), "GET \"" + server.Url("/hundred") + "\": response body larger than 99 bytes");
        }
    }
}

// The server takes the request and never answers until the test ends.
class StalledServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.On("GET", "/stall", [this](const auto&, auto& res) {
            std::unique_lock lock(mutex_);
            arrived_ = true;
            arrivedChanged_.notify_all();
            released_.wait(lock, [this] { return release_; });
            res.set_content("late", "text/plain");
        });
        server_.Start();
    }
    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_.Stop();
    }
    bool arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    bool waitForArrival() {
        std::unique_lock lock(mutex_);
        return arrivedChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_; });
    }

    LocalHttpServer server_;
    std::mutex mutex_;
    std::condition_variable arrivedChanged_;
    std::condition_variable released_;
    bool arrived_ = false;
    bool release_ = false;
};

TEST_F(StalledServerTest, ShouldStopEndsAWaitingExchange) {
    Options options;
    std::atomic<int> asked = 0;
    options.shouldStop = [&] {
        ++asked;
        return arrived();
    };
    auto response = transfer({"GET", server_.Url("/stall"), {}, std::nullopt, nullptr}, options);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().Text(), "GET \"" + server_.Url("/stall") + "\": interrupted");
    EXPECT_GE(asked.load(), 1);
}

// The interrupt's descriptor ends the wait as soon as it is readable; the flag alone is looked
// at only about once a second.
TEST_F(StalledServerTest, AReadableStopDescriptorEndsAWaitingExchangeAtOnce) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd stopRead(ends[0]), stopWrite(ends[1]);
    Options options;
    options.stopFd = stopRead.get();
    std::thread stopper([&] {
        if (!waitForArrival()) ADD_FAILURE() << "the request never arrived";
        char byte = 1;
        if (::write(stopWrite.get(), &byte, 1) != 1) ADD_FAILURE() << "the stop was not written";
    });
    auto response = transfer({"GET", server_.Url("/stall"), {}, std::nullopt, nullptr}, options);
    stopper.join();
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().Text(), "GET \"" + server_.Url("/stall") + "\": interrupted");
}

TEST(TransferTest, AStopDescriptorAlreadyReadableSendsNothing) {
    RawHttpCapture capture;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd stopRead(ends[0]), stopWrite(ends[1]);
    char byte = 1;
    ASSERT_EQ(::write(stopWrite.get(), &byte, 1), 1);
    Options options;
    options.stopFd = stopRead.get();
    auto response = transfer({"GET", capture.Url(), {}, std::nullopt, nullptr}, options);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().Text(), "GET \"" + capture.Url() + "\": interrupted");
    EXPECT_TRUE(capture.Requests().empty());
}

TEST(TransferTest, ShouldStopAlreadyTrueSendsNothing) {
    RawHttpCapture capture;
    Options options;
    options.shouldStop = [] { return true; };
    auto response = transfer({"GET", capture.Url(), {}, std::nullopt, nullptr}, options);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().Text(), "GET \"" + capture.Url() + "\": interrupted");
    EXPECT_TRUE(capture.Requests().empty());
}

}  // namespace
}  // namespace quenda::http
