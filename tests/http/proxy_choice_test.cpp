/*
 * Checks which proxy a request gets, if any, and how the proxy settings are read from the process
 * environment. Both tests are tables. The first builds ProxyEnvironment values by hand and passes
 * them to ChooseProxy, so it does not depend on environment variables; the second sets the
 * variables and looks only at what ReadProxyEnvironment makes of them. In both, an empty string
 * means that no proxy is set or used.
 */
#include "http/proxy_choice.hpp"

#include "support/fakes/fake_az.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quenda::http {
namespace {

TEST(ChooseProxyTest, PicksBySchemeAndHonoursTheExclusions) {
    struct Case {
        const char* name;
        ProxyEnvironment environment;
        const char* scheme;
        const char* host;
        long port;
        const char* want;
    };
    // The two proxies have different hosts, so a row shows which one was picked and not just that
    // there was one.
    const ProxyEnvironment both{"http://hp:3128", "http://sp:3128", ""};
    // Keeps both proxies and changes only the exclusion list, so for http and https an empty
    // result must come from that list.
    auto excluding = [&](const char* noProxy) { return ProxyEnvironment{both.httpProxy, both.httpsProxy, noProxy}; };
    // An empty want means a direct connection. badexample.com ends in example.com, but the
    // character before the match is "d" and not a dot, so the entry does not apply and hp is still
    // used. In the last row the list splits into two empty entries, "host:port", "[::1" and
    // "example.com"; the result is empty only if reading goes on past the bad entries to the final
    // one.
    const Case cases[] = {
        {"http takes the http proxy", both, "http", "example.com", 80, "http://hp:3128"},
        {"https takes the https proxy", both, "https", "example.com", 443, "http://sp:3128"},
        {"http never falls back to the https proxy", {"", "http://sp:3128", ""}, "http", "example.com", 80, ""},
        {"https never falls back to the http proxy", {"http://hp:3128", "", ""}, "https", "example.com", 443, ""},
        {"other schemes go direct", both, "ftp", "example.com", 21, ""},
        {"exact host excluded", excluding("example.com"), "http", "example.com", 80, ""},
        {"host names compared without case", excluding("Example.COM"), "https", "API.example.com", 443, ""},
        {"bare domain covers subdomains", excluding("example.com"), "http", "api.example.com", 80, ""},
        {"leading dot covers subdomains", excluding(".example.com"), "http", "api.example.com", 80, ""},
        {"leading dot covers the domain itself", excluding(".example.com"), "http", "example.com", 80, ""},
        // A suffix must end at a label boundary.
        {"suffix inside a label does not match", excluding("example.com"), "http", "badexample.com", 80, "http://hp:3128"},
        {"a longer entry does not cover its parent", excluding("api.example.com"), "http", "example.com", 80, "http://hp:3128"},
        {"star excludes every host", excluding("*"), "https", "anything.test", 443, ""},
        {"blanks around entries ignored", excluding(" other.test , example.com "), "http", "example.com", 80, ""},
        {"entry with the request's port", excluding("example.com:8080"), "http", "example.com", 8080, ""},
        {"entry with another port", excluding("example.com:8080"), "http", "example.com", 80, "http://hp:3128"},
        {"IPv4 literal", excluding("127.0.0.1"), "http", "127.0.0.1", 8000, ""},
        {"IPv6 literal in brackets against a bracketed host", excluding("[::1]"), "http", "[::1]", 80, ""},
        {"bare IPv6 literal", excluding("::1"), "http", "[::1]", 80, ""},
        {"IPv6 literal with a port", excluding("[::1]:8080"), "http", "[::1]", 8080, ""},
        {"other hosts still proxied", excluding("localhost,example.org"), "http", "example.com", 80, "http://hp:3128"},
        {"empty and malformed entries skipped", excluding(",,host:port,[::1,example.com"), "http", "example.com", 80, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseProxy(c.environment, c.scheme, c.host, c.port), c.want);
    }
}

TEST(ReadProxyEnvironmentTest, LowerCaseFirstThenUpperCase) {
    struct Case {
        const char* name;
        // nullopt stands for a variable that is not set, as opposed to one set to an empty string.
        std::optional<std::string> lower;
        std::optional<std::string> upper;
        std::string want;
    };
    const Case cases[] = {
        {"upper case alone is honoured", std::nullopt, "http://upper:1", "http://upper:1"},
        {"lower case alone", "http://lower:1", std::nullopt, "http://lower:1"},
        {"lower case wins", "http://lower:1", "http://upper:1", "http://lower:1"},
        {"an empty lower case value counts as unset", "", "http://upper:1", "http://upper:1"},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same pair of values goes to all three settings, so one want serves for each of them.
        // The objects must outlive the read below; as locals of the loop body they end with the
        // row, before the next row sets its own values.
        testing::ScopedEnv hl("http_proxy", c.lower), hu("HTTP_PROXY", c.upper);
        testing::ScopedEnv sl("https_proxy", c.lower), su("HTTPS_PROXY", c.upper);
        testing::ScopedEnv nl("no_proxy", c.lower), nu("NO_PROXY", c.upper);
        ProxyEnvironment read = ReadProxyEnvironment();
        EXPECT_EQ(read.httpProxy, c.want);
        EXPECT_EQ(read.httpsProxy, c.want);
        EXPECT_EQ(read.noProxy, c.want);
    }
}

}  // namespace
}  // namespace quenda::http
