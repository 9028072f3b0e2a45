#include "http/http_client.hpp"

#include "base/unique_fd.hpp"
#include "support/fakes/fake_az.hpp"
#include "support/fakes/local_http_server.hpp"
#include "support/fakes/raw_http_capture.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <zlib.h>

#include <sstream>
#include <thread>

namespace quenda::http {
namespace {

using testing::LocalHttpServer;
using testing::RawConnection;
using testing::RawHttpCapture;
using testing::RecordedRequest;
using testing::ScopedEnv;

Options redirects(int limit) {
    Options options;
    options.maxRedirects = limit;
    return options;
}

Options decompressing() {
    Options options;
    options.acceptEncoding = true;
    return options;
}

Options trusting(const std::string& caFile) {
    Options options;
    options.extraCaFile = caFile;
    return options;
}

// Every test starts with no proxy in the environment, whatever the machine has set.
class ClientTest : public ::testing::Test {
protected:
    ScopedEnv httpLower_{"http_proxy", std::nullopt}, httpUpper_{"HTTP_PROXY", std::nullopt};
    ScopedEnv httpsLower_{"https_proxy", std::nullopt}, httpsUpper_{"HTTPS_PROXY", std::nullopt};
    ScopedEnv noLower_{"no_proxy", std::nullopt}, noUpper_{"NO_PROXY", std::nullopt};
    LocalHttpServer server_;

    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server_.Requests()) {
            if (r.path == path) out.push_back(r);
        }
        return out;
    }
};

TEST_F(ClientTest, HandsBackStatusHeadersAndBody) {
    server_.On("POST", "/items", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_header("X-Echo", req.body);
        res.set_content("made", "text/plain");
    });
    server_.Start();
    Client client;
    Exchange got = client.Send({"POST", server_.Url("/items"), {{"Authorization", "Bearer t"}}, "body", nullptr});
    ASSERT_FALSE(got.error) << got.error->Text();
    ASSERT_TRUE(got.response);
    EXPECT_EQ(got.response->status, 201);
    EXPECT_EQ(got.response->Header("x-echo"), "body");
    EXPECT_EQ(got.response->body, "made");
    auto seen = requestsTo("/items");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("Authorization"), "Bearer t");
    for (const char* absent : {"Accept", "Content-Type", "Expect", "User-Agent", "Accept-Encoding"}) {
        EXPECT_FALSE(seen[0].Has(absent)) << absent;
    }
}

TEST_F(ClientTest, StreamBodyArrivesWholeAndChunked) {
    server_.On("PUT", "/upload", [](const auto&, auto& res) { res.status = 204; });
    server_.Start();
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    std::istringstream stream(text);
    Exchange got = SendOnce({"PUT", server_.Url("/upload"), {}, std::nullopt, &stream});
    ASSERT_FALSE(got.error) << got.error->Text();
    auto seen = requestsTo("/upload");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(seen[0].Has("Content-Length"));
    EXPECT_EQ(seen[0].body, text);
}

TEST_F(ClientTest, FollowsRedirectsWithTheRightMethodAndBody) {
    struct Case {
        const char* name;
        int status;
        const char* method;
        std::optional<std::string> body;
        const char* wantMethod;
        std::string wantBody;
        bool wantLength;
    };
    const Case cases[] = {
        {"302 POST becomes GET", 302, "POST", "data", "GET", "", false},
        {"301 PUT becomes GET", 301, "PUT", "data", "GET", "", false},
        {"303 POST becomes GET", 303, "POST", "data", "GET", "", false},
        {"302 GET stays GET", 302, "GET", std::nullopt, "GET", "", false},
        {"307 POST keeps method and body", 307, "POST", "data", "POST", "data", true},
        {"308 PUT keeps method and body", 308, "PUT", "data", "PUT", "data", true},
        {"307 PUT keeps an empty body", 307, "PUT", "", "PUT", "", true},
    };
    for (const char* method : {"GET", "POST", "PUT"}) {
        server_.On(method, R"(/from/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_header("Location", "../to");
            res.set_content("moved", "text/plain");
        });
        server_.On(method, "/to", [](const auto&, auto& res) { res.set_content("arrived", "text/plain"); });
    }
    server_.Start();
    Client client(redirects(10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = requestsTo("/to").size();
        Exchange got =
            client.Send({c.method, server_.Url("/from/" + std::to_string(c.status)), {}, c.body, nullptr});
        ASSERT_FALSE(got.error) << got.error->Text();
        EXPECT_EQ(got.response->status, 200);
        EXPECT_EQ(got.response->body, "arrived");
        auto seen = requestsTo("/to");
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().method, c.wantMethod);
        EXPECT_EQ(seen.back().body, c.wantBody);
        EXPECT_EQ(seen.back().Has("Content-Length"), c.wantLength);
    }
}

TEST_F(ClientTest, RedirectWithASpentStreamIsTheAnswer) {
    server_.On("POST", "/from", [](const auto&, auto& res) {
        res.status = 307;
        res.set_header("Location", "/to");
    });
    server_.On("POST", "/to", [](const auto&, auto& res) { res.set_content("arrived", "text/plain"); });
    server_.Start();
    std::istringstream stream("streamed");
    Exchange got = SendOnce({"POST", server_.Url("/from"), {}, std::nullopt, &stream}, redirects(10));
    ASSERT_FALSE(got.error) << got.error->Text();
    EXPECT_EQ(got.response->status, 307);
    EXPECT_TRUE(requestsTo("/to").empty());
}

TEST_F(ClientTest, RedirectLimitCountsRedirectResponsesInARow) {
    // /hop/N answers with a redirect to /hop/N+1 until N reaches the end given in the query.
    server_.On("GET", R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        int n = std::stoi(req.matches[1]);
        if (req.has_param("end") && n == std::stoi(req.get_param_value("end"))) {
            res.set_content("done", "text/plain");
            return;
        }
        res.status = 302;
        res.set_header("Location", "/hop/" + std::to_string(n + 1) + (req.has_param("end") ? "?end=" + req.get_param_value("end") : ""));
        res.set_content("moved along", "text/plain");
    });
    server_.Start();

    // Two redirects then an answer: within a limit of three.
    Exchange within = SendOnce({"GET", server_.Url("/hop/0?end=2"), {}, std::nullopt, nullptr}, redirects(3));
    ASSERT_FALSE(within.error) << within.error->Text();
    EXPECT_EQ(within.response->body, "done");

    // The third redirect in a row reaches the limit: it comes back, body dropped, with the error.
    Exchange stopped = SendOnce({"GET", server_.Url("/hop/10"), {}, std::nullopt, nullptr}, redirects(3));
    ASSERT_TRUE(stopped.response);
    ASSERT_TRUE(stopped.error);
    EXPECT_EQ(stopped.response->status, 302);
    EXPECT_EQ(stopped.response->Header("Location"), "/hop/13");
    EXPECT_EQ(stopped.response->body, "");
    EXPECT_EQ(stopped.error->Text(), "GET \"" + server_.Url("/hop/13") + "\": stopped after 3 redirects");
    EXPECT_TRUE(requestsTo("/hop/13").empty());
    EXPECT_EQ(requestsTo("/hop/12").size(), 1u);

    // No limit set: the first redirect is the answer, and no error.
    Exchange unfollowed = SendOnce({"GET", server_.Url("/hop/20"), {}, std::nullopt, nullptr});
    ASSERT_FALSE(unfollowed.error) << unfollowed.error->Text();
    EXPECT_EQ(unfollowed.response->status, 302);
    EXPECT_EQ(unfollowed.response->body, "moved along");
    EXPECT_TRUE(requestsTo("/hop/21").empty());
}

TEST_F(ClientTest, CredentialsStayWithTheirHost) {
    LocalHttpServer other;
    other.On("GET", "/to", [](const auto&, auto& res) { res.set_content("other", "text/plain"); });
    other.Start();
    server_.On("GET", "/to", [](const auto&, auto& res) { res.set_content("same", "text/plain"); });
    // localhost and 127.0.0.1 reach the same machine under two host names.
    std::string elsewhere = "http://localhost:" + std::to_string(other.Port()) + "/to";
    server_.On("GET", "/away", [&](const auto&, auto& res) { res.set_redirect(elsewhere, 302); });
    server_.On("GET", "/near", [](const auto&, auto& res) { res.set_redirect("/to", 302); });
    server_.Start();
    const HeaderList headers = {{"Authorization", "Bearer t"}, {"Cookie", "s=1"}, {"X-Custom", "kept"}};

    Exchange near = SendOnce({"GET", server_.Url("/near"), headers, std::nullopt, nullptr}, redirects(5));
    ASSERT_FALSE(near.error) << near.error->Text();
    auto sameHost = requestsTo("/to");
    ASSERT_EQ(sameHost.size(), 1u);
    EXPECT_EQ(sameHost[0].Header("Authorization"), "Bearer t");
    EXPECT_EQ(sameHost[0].Header("Cookie"), "s=1");

    Exchange away = SendOnce({"GET", server_.Url("/away"), headers, std::nullopt, nullptr}, redirects(5));
    ASSERT_FALSE(away.error) << away.error->Text();
    EXPECT_EQ(away.response->body, "other");
    auto otherHost = other.Requests();
    ASSERT_EQ(otherHost.size(), 1u);
    EXPECT_FALSE(otherHost[0].Has("Authorization"));
    EXPECT_FALSE(otherHost[0].Has("Cookie"));
    EXPECT_EQ(otherHost[0].Header("X-Custom"), "kept");
}

// Another port of the same host is another server: the leak that curl closed in 7.83.
TEST_F(ClientTest, SecretsStayWithTheirPort) {
    LocalHttpServer otherPort;
    otherPort.On("GET", "/to", [](const auto&, auto& res) { res.set_content("other port", "text/plain"); });
    otherPort.Start();
    server_.On("GET", "/away", [&](const auto&, auto& res) { res.set_redirect(otherPort.Url("/to"), 302); });
    server_.Start();
    const HeaderList headers = {{"Authorization", "Bearer t"}, {"Cookie", "s=1"}, {"X-Custom", "kept"}};

    Exchange got = SendOnce({"GET", server_.Url("/away"), headers, std::nullopt, nullptr}, redirects(5));
    ASSERT_FALSE(got.error) << got.error->Text();
    EXPECT_EQ(got.response->body, "other port");
    auto seen = otherPort.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].Has("Authorization"));
    EXPECT_FALSE(seen[0].Has("Cookie"));
    EXPECT_EQ(seen[0].Header("X-Custom"), "kept");
}

TEST_F(ClientTest, ClientReusesItsConnection) {
    server_.On("GET", "/", [](const auto&, auto& res) { res.set_content("ok", "text/plain"); });
    server_.Start();
    Client client;
    ASSERT_FALSE(client.Send({"GET", server_.Url(), {}, std::nullopt, nullptr}).error);
    ASSERT_FALSE(client.Send({"GET", server_.Url(), {}, std::nullopt, nullptr}).error);
    ASSERT_FALSE(SendOnce({"GET", server_.Url(), {}, std::nullopt, nullptr}).error);
    ASSERT_FALSE(SendOnce({"GET", server_.Url(), {}, std::nullopt, nullptr}).error);
    auto seen = server_.Requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
    EXPECT_NE(seen[2].remotePort, seen[0].remotePort);
    EXPECT_NE(seen[3].remotePort, seen[2].remotePort);
}

TEST_F(ClientTest, OneClientServesSeveralThreads) {
    server_.On("GET", R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.matches[1].str(), "text/plain");
    });
    server_.Start();
    Client client;
    constexpr int Threads = 4, PerThread = 10;
    std::vector<std::vector<std::string>> answers(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                Exchange got = client.Send({"GET", server_.Url("/n/" + std::to_string(t * 100 + i)), {}, std::nullopt, nullptr});
                answers[t].push_back(got.response ? got.response->body : got.error->Text());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < PerThread; ++i) EXPECT_EQ(answers[t][i], std::to_string(t * 100 + i));
    }
}

TEST_F(ClientTest, ProxiesFromTheEnvironment) {
    // A forward proxy that answers itself, so a request that reaches the origin proves a direct route.
    LocalHttpServer proxy;
    proxy.On("GET", ".*", [](const auto&, auto& res) { res.set_content("from proxy", "text/plain"); });
    proxy.Start();
    server_.On("GET", "/direct", [](const auto&, auto& res) { res.set_content("from origin", "text/plain"); });
    server_.Start();
    std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    struct Case {
        const char* name;
        const char* variable;
        const char* noProxy;
        std::string url;
        std::string wantBody;
        std::string wantProxyTarget;  // empty: the proxy saw nothing
    };
    const Case cases[] = {
        {"upper-case HTTP_PROXY", "HTTP_PROXY", nullptr, "http://origin.test/path?q=1", "from proxy",
         "http://origin.test/path?q=1"},
        {"lower-case http_proxy", "http_proxy", nullptr, "http://origin.test/x", "from proxy", "http://origin.test/x"},
        {"NO_PROXY sends the request direct", "HTTP_PROXY", "localhost,127.0.0.1", server_.Url("/direct"),
         "from origin", ""},
        {"an https proxy is not used for http", "HTTPS_PROXY", nullptr, server_.Url("/direct"), "from origin", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t before = proxy.Requests().size();
        ScopedEnv proxyVariable(c.variable, proxyUrl);
        ScopedEnv noProxy("NO_PROXY", c.noProxy ? std::optional<std::string>(c.noProxy) : std::nullopt);
        Client client;
        Exchange got = client.Send({"GET", c.url, {}, std::nullopt, nullptr});
        ASSERT_FALSE(got.error) << got.error->Text();
        EXPECT_EQ(got.response->body, c.wantBody);
        auto seen = proxy.Requests();
        if (c.wantProxyTarget.empty()) {
            EXPECT_EQ(seen.size(), before);
        } else {
            ASSERT_EQ(seen.size(), before + 1);
            EXPECT_EQ(seen.back().target, c.wantProxyTarget);
            EXPECT_EQ(seen.back().Header("Host"), "origin.test");
        }
    }
}

TEST_F(ClientTest, FailuresNameMethodAndUrl) {
    server_.Start();
    const std::string refused = server_.Url("/gone");
    server_.Stop();
    Exchange got = SendOnce({"DELETE", refused, {}, std::nullopt, nullptr});
    EXPECT_FALSE(got.response);
    ASSERT_TRUE(got.error);
    EXPECT_TRUE(got.error->Text().starts_with("DELETE \"" + refused + "\": ")) << got.error->Text();
    EXPECT_NE(got.error->Text().find("Couldn't connect to server"), std::string::npos) << got.error->Text();
    // libcurl's words are the same for a host that cannot be reached; the code tells the refusal apart.
    EXPECT_EQ(got.error->Code(), ExchangeFailure::ConnectionRefused);

    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {{"no scheme", "127.0.0.1/x"}, {"empty", ""}, {"unsupported scheme", "file:///etc/passwd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange bad = SendOnce({"GET", c.url, {}, std::nullopt, nullptr});
        EXPECT_FALSE(bad.response);
        ASSERT_TRUE(bad.error);
        EXPECT_TRUE(bad.error->Text().starts_with("GET \"" + c.url + "\": ")) << bad.error->Text();
    }
}

TEST_F(ClientTest, DecompressesWhenAsked) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "compressible text ";
    server_.On("GET", "/text", [&](const auto&, auto& res) { res.set_content(text, "text/plain"); });
    server_.Start();

    Exchange compressed = SendOnce({"GET", server_.Url("/text"), {}, std::nullopt, nullptr}, decompressing());
    ASSERT_FALSE(compressed.error) << compressed.error->Text();
    EXPECT_TRUE(compressed.response->Header("Content-Encoding").has_value());
    EXPECT_EQ(compressed.response->body, text);

    Exchange plain = SendOnce({"GET", server_.Url("/text"), {}, std::nullopt, nullptr});
    ASSERT_FALSE(plain.error) << plain.error->Text();
    EXPECT_FALSE(plain.response->Header("Content-Encoding").has_value());
    EXPECT_EQ(plain.response->body, text);

    auto seen = requestsTo("/text");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].Has("Accept-Encoding"));
    EXPECT_FALSE(seen[1].Has("Accept-Encoding"));
}

// Zeros deflated by zlib: a thousandfold smaller than what they inflate to. Each piece ends with a
// full flush, so a piece after the first refers to nothing before it and may be sent again and
// again: a gzip stream without end.
class GzipZeros {
public:
    GzipZeros() { deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); }
    ~GzipZeros() { deflateEnd(&stream_); }
    GzipZeros(const GzipZeros&) = delete;
    GzipZeros& operator=(const GzipZeros&) = delete;

    // The next zeros, compressed; last ends the stream with its trailer.
    std::string Next(std::size_t zeros, bool last = false) {
        static const std::string block(1 << 20, '\0');
        std::string out;
        char buffer[1 << 16];
        for (;;) {
            std::size_t now = std::min(zeros, block.size());
            zeros -= now;
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
            stream_.avail_in = static_cast<uInt>(now);
            const int flush = zeros > 0 ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
            do {
                stream_.next_out = reinterpret_cast<Bytef*>(buffer);
                stream_.avail_out = sizeof buffer;
                deflate(&stream_, flush);
                out.append(buffer, sizeof buffer - stream_.avail_out);
            } while (stream_.avail_out == 0);
            if (zeros == 0) return out;
        }
    }

private:
    z_stream stream_{};
};

RawHttpCapture::Script gzipAnswer(std::string body) {
    return [body = std::move(body)](RawConnection& connection) {
        (void)connection.Send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    };
}

// Sends pieces until the client hangs up; the body's end is the connection's.
RawHttpCapture::Script endlessAnswer(std::string head, std::string first, std::string piece) {
    return [=](RawConnection& connection) {
        if (!connection.Send(head) || !connection.Send(first)) return;
        while (connection.Send(piece)) {
        }
    };
}

TEST_F(ClientTest, DecodedBodyIsCappedAsItArrives) {
    constexpr std::size_t DefaultCap = MaxResponseBodyBytes;
    constexpr std::size_t SmallCap = 1 << 20;
    GzipZeros finite;
    const std::string bomb = finite.Next(DefaultCap + (1 << 20), true);
    GzipZeros endless;
    const std::string gzipFirst = endless.Next(1 << 20);
    const std::string gzipPiece = endless.Next(1 << 20);
    const std::string zeros(1 << 16, '\0');
    Options smallCap = decompressing();
    smallCap.maxBodyBytes = SmallCap;
    struct Case {
        const char* name;
        RawHttpCapture::Script answer;
        Options options;
        std::size_t wantCap;
    };
    const Case cases[] = {
        {"a gzip bomb past the default cap", gzipAnswer(bomb), decompressing(), DefaultCap},
        {"an endless gzip stream",
         endlessAnswer("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n", gzipFirst, gzipPiece),
         smallCap, SmallCap},
        {"an endless plain body", endlessAnswer("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", zeros, zeros),
         smallCap, SmallCap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpCapture server(c.answer);
        Exchange got = SendOnce({"GET", server.Url("/list"), {}, std::nullopt, nullptr}, c.options);
        EXPECT_FALSE(got.response);
        ASSERT_TRUE(got.error);
        EXPECT_EQ(got.error->Text(),
                  "GET \"" + server.Url("/list") + "\": response body larger than " + std::to_string(c.wantCap) + " bytes");
        EXPECT_EQ(got.error->Code(), ExchangeFailure::BodyTooLarge);
    }

    // A body of exactly the cap is kept, in no more room than the cap: the buffer does not
    // double past it while growing.
    const std::string whole(SmallCap, 'x');
    RawHttpCapture exact("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(whole.size()) + "\r\n\r\n" + whole);
    Exchange got = SendOnce({"GET", exact.Url(), {}, std::nullopt, nullptr}, smallCap);
    ASSERT_FALSE(got.error) << got.error->Text();
    EXPECT_EQ(got.response->body, whole);
    EXPECT_LE(got.response->body.capacity(), SmallCap);
}

// A listener whose queue is full: the kernel drops the next connection's handshake, so the
// connection is never made (nor refused). Owns both sockets.
class UnansweredListener {
public:
    UnansweredListener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        socklen_t length = sizeof address;
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_.get(), 0) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen";
        }
        port_ = ntohs(address.sin_port);
        // Never accepted: this connection fills the queue.
        filler_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(filler_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot fill the queue";
        }
    }
    [[nodiscard]] std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    UniqueFd listener_;
    UniqueFd filler_;
    int port_ = 0;
};

// The bounds come short here; the real ones are half a minute and a minute.
TEST_F(ClientTest, ASilentOrTricklingServerEndsTheExchange) {
    Options quick;
    quick.waits = {std::chrono::milliseconds(300), 100, std::chrono::seconds(1)};
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        RawHttpCapture::Script answer;  // empty: nothing accepts the connection
        std::string wantDetail;
        ExchangeFailure wantFailure = ExchangeFailure::ServerSilent;
    };
    const Case cases[] = {
        {"silence after the request",
         [](RawConnection& c) {
             while (c.Wait(1h)) {
             }
         },
         "Operation too slow"},
        {"a header line every 200 ms",
         [](RawConnection& c) {
             if (!c.Send("HTTP/1.1 200 OK\r\n")) return;
             while (c.Wait(200ms) && c.Send("X-Slow: 1\r\n")) {
             }
         },
         "Operation too slow"},
        {"a body byte every 50 ms",
         [](RawConnection& c) {
             if (!c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
             while (c.Wait(50ms) && c.Send("x")) {
             }
         },
         "Operation too slow"},
        {"a connection never made", {}, "Timeout was reached", ExchangeFailure::ConnectTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RawHttpCapture> server;
        std::optional<UnansweredListener> unanswered;
        std::string url;
        if (c.answer) {
            url = server.emplace(c.answer).Url();
        } else {
            url = unanswered.emplace().Url();
        }
        Exchange got = SendOnce({"GET", url, {}, std::nullopt, nullptr}, quick);
        EXPECT_FALSE(got.response);
        ASSERT_TRUE(got.error);
        EXPECT_TRUE(got.error->Text().starts_with("GET \"" + url + "\": ")) << got.error->Text();
        EXPECT_NE(got.error->Text().find(c.wantDetail), std::string::npos) << got.error->Text();
        EXPECT_EQ(got.error->Code(), c.wantFailure);
    }
}

// A TLS-terminating proxy that writes http:// into Location would send the cookie and the body
// (a password) in clear text.
TEST(ClientTlsTest, RedirectFromHttpsToPlainHttpIsRefused) {
    testing::TempDir dir;
    testing::TestCertificate certificate = testing::MakeLoopbackCertificate(dir.Path());
    LocalHttpServer plain;
    for (const char* method : {"GET", "POST"}) {
        plain.On(method, "/to", [](const auto&, auto& res) { res.set_content("in clear text", "text/plain"); });
    }
    plain.Start();
    LocalHttpServer tls(certificate.certificateFile, certificate.keyFile);
    tls.On("POST", "/entry", [&](const auto&, auto& res) { res.set_redirect(plain.Url("/to"), 307); });
    tls.On("GET", "/list", [&](const auto&, auto& res) { res.set_redirect(plain.Url("/to"), 302); });
    tls.Start();
    ScopedEnv noProxy("https_proxy", std::nullopt), noProxyUpper("HTTPS_PROXY", std::nullopt);
    Options options = trusting(certificate.certificateFile);
    options.maxRedirects = 10;
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {"307 on a POST with a password", "POST", "/entry", R"({"bind_password":"secret"})"},
        {"302 on a GET", "GET", "/list", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange got = SendOnce({c.method, tls.Url(c.path), {{"Cookie", "sid=abc"}}, c.body, nullptr}, options);
        EXPECT_FALSE(got.response);
        ASSERT_TRUE(got.error);
        EXPECT_EQ(got.error->Text(), std::string(c.method) + " \"" + tls.Url(c.path) +
                                         "\": refused to follow a redirect from https to plain http (\"" +
                                         plain.Url("/to") + "\")");
        EXPECT_EQ(got.error->Code(), ExchangeFailure::PlainHttpRedirect);
    }
    EXPECT_TRUE(plain.Requests().empty()) << "nothing crossed in clear text";
}

TEST(ClientTlsTest, TrustsAnExtraCertificateOnlyWhenGiven) {
    testing::TempDir dir;
    testing::TestCertificate certificate = testing::MakeLoopbackCertificate(dir.Path());
    LocalHttpServer server(certificate.certificateFile, certificate.keyFile);
    server.On("GET", "/", [](const auto&, auto& res) { res.set_content("secure", "text/plain"); });
    server.Start();
    ScopedEnv noProxy("https_proxy", std::nullopt), noProxyUpper("HTTPS_PROXY", std::nullopt);
    const Request request{"GET", server.Url(), {}, std::nullopt, nullptr};

    Exchange untrusted = SendOnce(request);
    EXPECT_FALSE(untrusted.response);
    ASSERT_TRUE(untrusted.error);
    EXPECT_NE(untrusted.error->Text().find("certificate"), std::string::npos) << untrusted.error->Text();

    Exchange trusted = SendOnce(request, trusting(certificate.certificateFile));
    ASSERT_FALSE(trusted.error) << trusted.error->Text();
    EXPECT_EQ(trusted.response->body, "secure");

    Client client(trusting(certificate.certificateFile));
    Exchange pooled = client.Send(request);
    ASSERT_FALSE(pooled.error) << pooled.error->Text();
    EXPECT_EQ(pooled.response->body, "secure");

    // The trust stays with the exchanges that asked for it.
    Exchange afterwards = SendOnce(request);
    EXPECT_TRUE(afterwards.error);

    std::size_t served = server.Requests().size();
    const std::string missing = (dir.Path() / "missing.pem").string();
    Exchange noFile = SendOnce(request, trusting(missing));
    EXPECT_FALSE(noFile.response);
    ASSERT_TRUE(noFile.error);
    EXPECT_EQ(noFile.error->Text(),
              "GET \"" + server.Url() + "\": cannot read CA file \"" + missing + "\": No such file or directory");
    const std::string notPem = dir.Write("not.pem", "just text\n").string();
    Exchange badFile = SendOnce(request, trusting(notPem));
    ASSERT_TRUE(badFile.error);
    EXPECT_EQ(badFile.error->Text(), "GET \"" + server.Url() + "\": CA file \"" + notPem + "\" holds no PEM certificate");
    // Read only so far: a file that never ends is refused, not read for ever.
    Exchange endless = SendOnce(request, trusting("/dev/zero"));
    ASSERT_TRUE(endless.error);
    EXPECT_EQ(endless.error->Text(),
              "GET \"" + server.Url() +
                  "\": CA file \"/dev/zero\" is larger than 4 MiB, too large for a file of certificates");
    EXPECT_EQ(server.Requests().size(), served);
}

}  // namespace
}  // namespace quenda::http
