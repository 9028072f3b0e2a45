#include "vrx/client.hpp"

#include "support/fakes/fake_vrx_server.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"
#include "vrx/vrx.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace quenda::vrx {
namespace {

using testing::Answer;
using testing::FakeVrxServer;

TEST(ClientTest, OneSharedClientUntilReplaced) {
    resetClientForTest();
    auto first = ClientInstance();
    EXPECT_EQ(ClientInstance(), first);
    ASSERT_TRUE(ConfigureClient("", {}));
    EXPECT_NE(ClientInstance(), first);
    resetClientForTest();
}

TEST(ClientTest, AnUnusableCaFileIsRefusedAndTheClientKept) {
    quenda::testing::TempDir dir;
    resetClientForTest();
    auto kept = ClientInstance();
    struct Case {
        const char* name;
        std::string path;
        const char* want;
    };
    const Case cases[] = {
        {"no certificate in it", dir.Write("ca.pem", "not a certificate\n").string(), "holds no PEM certificate"},
        {"missing", (dir.Path() / "absent.pem").string(), "cannot read CA file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto configured = ConfigureClient(c.path, {});
        ASSERT_FALSE(configured.has_value());
        EXPECT_NE(configured.error().Text().find(c.want), std::string::npos) << configured.error().Text();
        EXPECT_EQ(ClientInstance(), kept);
    }
    resetClientForTest();
}

TEST(ClientTest, HttpsSessionTrustedOnlyThroughTheExtraCaFile) {
    quenda::testing::TempDir dir;
    auto cert = quenda::testing::MakeLoopbackCertificate(dir.Path());
    quenda::testing::LocalHttpServer server(cert.certificateFile, cert.keyFile);
    server.On("POST", "/6.7/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=tls; Secure");
        res.set_content("{}", "application/json");
    });
    server.On("GET", "/6.7/api", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"entry_point":[{"rel":"logout","href":")" + server.Url("/logout") + R"("}]})",
                        "application/json");
    });
    server.Start();

    Vrx vrx;
    vrx.APIVersion = "6.7";
    vrx.Hostname = "127.0.0.1";
    vrx.Port = std::to_string(server.Port());
    vrx.Scheme = "https";

    resetClientForTest();
    auto refused = vrx.Login();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().Text(), "request timeout: an empty response is received ");
    EXPECT_TRUE(server.Requests().empty());

    ASSERT_TRUE(ConfigureClient(cert.certificateFile, {}));
    auto trusted = vrx.Login();
    ASSERT_TRUE(trusted.has_value()) << trusted.error().Text();
    EXPECT_EQ(vrx.cookie, "sid=tls");
    EXPECT_EQ(vrx.EntryPoints->at("logout"), server.Url("/logout"));
    EXPECT_EQ(server.Requests().size(), 2u);
    resetClientForTest();
}

TEST(ClientTest, StopPredicateEndsAnExchangeThatNeverAnswers) {
    std::promise<void> release;
    auto released = release.get_future().share();
    quenda::testing::LocalHttpServer server;
    server.On("GET", "/hang", [released](const httplib::Request&, httplib::Response& res) {
        released.wait();
        res.status = 204;
    });
    server.Start();

    std::atomic<bool> stop = true;
    ASSERT_TRUE(ConfigureClient("", [&stop] { return stop.load(); }));
    Vrx vrx;
    auto result = vrx.GetHttp(server.Url("/hang"));
    EXPECT_FALSE(result.has_value());
    release.set_value();
    server.Stop();
    resetClientForTest();
}

}  // namespace
}  // namespace quenda::vrx
