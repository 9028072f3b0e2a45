#include "cert/dns_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

TEST(IsDnsName, AcceptsHostNamesOnly) {
    const std::string label63(63, 'a');
    // Four labels of 63 and three dots: 255; less two gives the longest name, 253.
    const std::string longest = label63 + "." + label63 + "." + label63 + "." + label63.substr(2);
    struct Case {
        const char* name;
        std::string input;
        bool want;
    };
    const Case cases[] = {
        {"usual", "aadds.contoso.com", true},
        {"one label", "localhost", true},
        {"digits, hyphens, both cases", "A-1.b--2.X9", true},
        {"punycode", "xn--bcher-kva.example", true},
        {"63-character label", label63 + ".example", true},
        {"253 characters", longest, true},
        {"254 characters", longest + "a", false},
        {"64-character label", label63 + "a.example", false},
        {"empty", "", false},
        {"leading hyphen", "-a.example", false},
        {"trailing hyphen", "a-.example", false},
        {"empty label", "a..example", false},
        {"leading dot", ".example", false},
        {"final dot", "example.com.", false},
        {"wildcard", "*.example.com", false},
        {"underscore", "a_b.example", false},
        // What openssl's extension text would split on or choke at.
        {"comma", "a.example,DNS:evil.test", false},
        {"colon", "a:b.example", false},
        {"blank", "a b.example", false},
        {"line feed", "a.example\n", false},
        {"not ASCII", "b\xC3\xBC" "cher.example", false},
        {"NUL inside", std::string("a\0b.example", 11), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsDnsName(c.input), c.want);
    }
}

}  // namespace
}  // namespace quenda
