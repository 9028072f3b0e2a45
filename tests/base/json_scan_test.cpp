#include "base/json_scan.hpp"

#include "support/checks/json_events.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenda {
namespace {

using testing::GeneralEvents;
using testing::ScanEvents;

// Whatever the scanner accepts, the general parser reads with the same events; whatever the
// general parser refuses, the scanner declines.
void expectAgreement(std::string_view text, int maxDepth, bool wantAccepted) {
    ScanEvents scanned;
    const bool accepted = ScanJson(text, scanned, maxDepth);
    EXPECT_EQ(accepted, wantAccepted);
    GeneralEvents general;
    const bool valid = nlohmann::json::sax_parse(text.begin(), text.end(), &general);
    if (accepted) {
        EXPECT_TRUE(valid);
        EXPECT_EQ(scanned.events, general.out.events);
    }
}

TEST(JsonScanTest, AcceptsOnlyWhatItReadsAsTheGeneralParserDoes) {
    struct Case {
        const char* name;
        std::string input;
        bool accepted;
    };
    const Case cases[] = {
        {"object of text", R"({"a":"b"})", true},
        {"every scalar, blanks everywhere", " \t\r\n{ \"a\" : [ 1 , -2 , true , false , null , \"x\" ] }\n ", true},
        {"empty containers", R"({"a":{},"b":[]})", true},
        {"a lone value", R"("text")", true},
        {"zero and minus zero", "[0,-0]", true},
        {"eighteen digits", "[123456789012345678,-123456789012345678]", true},
        {"simple escapes", R"(["q\"b\\s\/b\bf\fn\nr\rt\t"])", true},
        {"escape first and last", R"(["\\","\n"])", true},
        {"UTF-8 of two, three and four bytes", "[\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"]", true},
        {"a name given twice, both passed on", R"({"a":1,"a":2})", true},
        {"three deep at the limit", R"({"a":[{"b":"c"}]})", true},
        // Valid, but left to the general parser.
        {"fraction", "[1.5]", false},
        {"exponent", "[1e3]", false},
        {"nineteen digits", "[1234567890123456789]", false},
        {"unicode escape", R"(["\u00e9"])", false},
        {"byte-order mark", "\xEF\xBB\xBF{}", false},
        {"deeper than asked", R"({"a":[{"b":[]}]})", false},
        // Errors.
        {"empty", "", false},
        {"blanks only", "  \n", false},
        {"trailing comma in object", R"({"a":1,})", false},
        {"trailing comma in list", "[1,]", false},
        {"missing colon", R"({"a" 1})", false},
        {"single quotes", "{'a':1}", false},
        {"name not a string", "{a:1}", false},
        {"leading zero", "[01]", false},
        {"dot without digits", "[1.]", false},
        {"minus alone", "[-]", false},
        {"plus sign", "[+1]", false},
        {"cut literal", "[tru]", false},
        {"literal run on", "[truex]", false},
        {"unterminated string", R"(["abc)", false},
        {"unterminated object", R"({"a":1)", false},
        {"control character in string", "[\"a\x01b\"]", false},
        {"tab in string", "[\"a\tb\"]", false},
        {"unknown escape", R"(["\q"])", false},
        {"escape at the end", "[\"\\", false},
        {"overlong UTF-8", "[\"\xC0\x80\"]", false},
        {"surrogate in UTF-8", "[\"\xED\xA0\x80\"]", false},
        {"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]", false},
        {"cut UTF-8", "[\"\xE2\x82\"]", false},
        {"stray continuation byte", "[\"\x80\"]", false},
        {"something after the value", R"({"a":1} x)", false},
        {"two values", "{} {}", false},
        {"NUL after the value", std::string("{}\0", 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectAgreement(c.input, 3, c.accepted);
    }
}

// The string reader takes eight bytes at a time: a byte that ends the quick run must be seen
// wherever it falls in a block, and a run may end at any distance from the end of the text.
TEST(JsonScanTest, SeesEveryKindOfByteAtEveryPlaceInABlock) {
    struct Case {
        const char* name;
        std::string byte;
        bool accepted;
    };
    const Case cases[] = {
        {"closing quote (and a second string)", "\",\"", true},
        {"escape", "\\n", true},
        {"two-byte character", "\xC3\xA9", true},
        {"four-byte character", "\xF0\x9F\x98\x80", true},
        {"control character", "\x1F", false},
        {"DEL is plain", "\x7F", true},
        {"invalid byte", "\xFF", false},
        {"stray continuation byte", "\xBF", false},
    };
    for (const Case& c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after : {0u, 1u, 7u, 8u, 9u}) {
                SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(before) + " bytes, " +
                             std::to_string(after) + " before the end");
                const std::string text = "[\"" + std::string(before, 'a') + c.byte + std::string(after, 'b') + "\"]";
                expectAgreement(text, 3, c.accepted);
            }
        }
    }
}

TEST(JsonScanTest, AHandlerCanDecline) {
    struct NoNumbers : ScanEvents {
        bool Unsigned(std::uint64_t) { return false; }
    } handler;
    EXPECT_TRUE(ScanJson(R"({"a":"b"})", handler, 2));
    EXPECT_FALSE(ScanJson(R"({"a":1})", handler, 2));
}

}  // namespace
}  // namespace quenda
