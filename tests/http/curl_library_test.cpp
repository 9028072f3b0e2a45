#include "http/curl_library.hpp"

#include <gtest/gtest.h>

namespace quenda::http {
namespace {

TEST(CurlLibrary, LoadsOnceAndAnswersCalls) {
    auto first = LoadCurl();
    ASSERT_TRUE(first.has_value()) << first.error().Text();
    auto second = LoadCurl();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(&Curl(), *first);

    // A call through the table reaches the real library.
    const CurlLibrary& curl = Curl();
    CURLU* url = curl.url();
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(curl.url_set(url, CURLUPART_URL, "http://example.test:8082/a", 0), CURLUE_OK);
    char* port = nullptr;
    ASSERT_EQ(curl.url_get(url, CURLUPART_PORT, &port, 0), CURLUE_OK);
    EXPECT_STREQ(port, "8082");
    curl.free(port);
    curl.url_cleanup(url);
    // The OpenSSL calls come from the library libcurl loaded.
    EXPECT_NE(curl.X509_free, nullptr);
    EXPECT_NE(curl.ERR_peek_last_error, nullptr);
}

}  // namespace
}  // namespace quenda::http
