#include "http/url_parts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda::http {
namespace {

TEST(ParseUrlTest, ReadsSchemeHostAndEffectivePort) {
    struct Case {
        const char* name;
        const char* input;
        UrlParts want;
    };
    const Case cases[] = {
        {"default http port", "http://Example.com/a?b=c", {"http://Example.com/a?b=c", "http", "Example.com", 80}},
        {"default https port", "HTTPS://example.com", {"https://example.com/", "https", "example.com", 443}},
        {"given port", "http://127.0.0.1:8080/x", {"http://127.0.0.1:8080/x", "http", "127.0.0.1", 8080}},
        {"IPv6 literal keeps its brackets", "http://[::1]:81/", {"http://[::1]:81/", "http", "[::1]", 81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ParseUrl(c.input);
        ASSERT_TRUE(got) << got.error().Text();
        EXPECT_EQ(got->url, c.want.url);
        EXPECT_EQ(got->scheme, c.want.scheme);
        EXPECT_EQ(got->host, c.want.host);
        EXPECT_EQ(got->port, c.want.port);
    }
}

TEST(ParseUrlTest, RefusesWhatCannotBeSent) {
    const char* cases[] = {
        "",                      // nothing
        "example.com/path",      // no scheme: never guessed
        "http://example.com:8x/",  // port not a number
        "http://exa mple.com/",  // blank in the host
        "http://example.com/\r\nX: y",
    };
    for (const char* input : cases) {
        SCOPED_TRACE(input);
        auto got = ParseUrl(input);
        ASSERT_FALSE(got);
        EXPECT_FALSE(got.error().Text().empty());
    }
    EXPECT_FALSE(ParseUrl(std::string("http://a/\0b", 11)));
}

TEST(CheckUrlTest, WellFormedWhateverTheScheme) {
    struct Case {
        const char* name;
        std::string input;
        bool want;
    };
    const Case cases[] = {
        {"escapes and a query", "http://127.0.0.1:1/x?a=%20b&c=%7E", true},
        {"no scheme reads as http", "127.0.0.1/x", true},
        {"no scheme, host and port", "127.0.0.1:8080/x", true},
        {"another protocol", "file:///etc/passwd", true},
        {"unknown protocol", "gopher+x://h/", true},
        // Read with the scheme it starts with, not as a host and port.
        {"a name before the port", "localhost:8080/x", false},
        {"empty", "", false},
        {"line feed", "http://h/a\nb", false},
        {"NUL", std::string("http://h/a\0b", 11), false},
        {"DEL", "http://h/a\x7f", false},
        {"escape of no hex digits", "http://h/a%zz", false},
        {"escape cut short", "http://h/a%2", false},
        {"percent at the end", "http://h/a%", false},
        {"blank", "http://h/a b", false},
        {"no host", "http://", false},
        {"port not a number", "http://h:abc/", false},
        {"port out of range", "http://h:70000/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = CheckUrl(c.input);
        EXPECT_EQ(got.has_value(), c.want);
        if (!got) {
            EXPECT_FALSE(got.error().Text().empty());
        }
    }
}

TEST(SchemeOfTest, TheSchemeAsWritten) {
    struct Case {
        const char* input;
        const char* want;
    };
    const Case cases[] = {
        {"HTTPS://h/", "HTTPS"},
        {"a+b.c-d1:x", "a+b.c-d1"},
        {"mailto:x", "mailto"},
        {"127.0.0.1:80/x", ""},  // starts with a digit
        {"ht tp://h", ""},
        {"host/path", ""},  // no colon
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(SchemeOf(c.input), c.want);
    }
}

TEST(SameOriginTest, SchemeHostAndPortAllCount) {
    struct Case {
        const char* name;
        const char* a;
        const char* b;
        bool want;
    };
    const Case cases[] = {
        {"another path", "http://h:8080/a", "http://h:8080/b?q=1", true},
        {"host in other letter case", "http://Host.example/", "http://host.EXAMPLE/", true},
        {"the default port written out", "https://h/", "https://h:443/x", true},
        {"another port", "http://h:8080/", "http://h:8081/", false},
        {"another scheme", "http://h:8443/", "https://h:8443/", false},
        {"another host", "http://127.0.0.1:80/", "http://localhost:80/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ParseUrl(c.a);
        auto b = ParseUrl(c.b);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(SameOrigin(*a, *b), c.want);
        EXPECT_EQ(SameOrigin(*b, *a), c.want);
    }
}

TEST(ResolveReferenceTest, ReadsLocationsAgainstTheCurrentUrl) {
    struct Case {
        const char* name;
        const char* base;
        const char* location;
        const char* want;
    };
    const Case cases[] = {
        {"absolute path", "http://h:1/a/b?q=1", "/c", "http://h:1/c"},
        {"relative path", "http://h:1/a/b", "c?d=e", "http://h:1/a/c?d=e"},
        {"parent path", "http://h:1/a/b/c", "../d", "http://h:1/a/d"},
        {"scheme-relative", "https://h:1/a", "//other/x", "https://other/x"},
        {"absolute URL", "http://h:1/a", "https://o:2/z", "https://o:2/z"},
        {"query only", "http://h:1/a/b?x=1", "?y=2", "http://h:1/a/b?y=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ResolveReference(c.base, c.location);
        ASSERT_TRUE(got) << got.error().Text();
        EXPECT_EQ(*got, c.want);
    }
}

}  // namespace
}  // namespace quenda::http
