#include "base/json_scan.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenda {
namespace {

// Both parsers' events written as one line each, so that a difference shows where it is.
struct ScanEvents {
    std::vector<std::string> events;

    bool StartObject() { return add("{"); }
    bool EndObject() { return add("}"); }
    bool StartArray() { return add("["); }
    bool EndArray() { return add("]"); }
    bool Key(std::string_view name) { return add("key " + std::string(name)); }
    bool String(std::string_view text) { return add("string " + std::string(text)); }
    bool Null() { return add("null"); }
    bool Bool(bool value) { return add(value ? "true" : "false"); }
    bool Unsigned(std::uint64_t value) { return add("unsigned " + std::to_string(value)); }
    bool Integer(std::int64_t value) { return add("integer " + std::to_string(value)); }

    bool add(std::string event) {
        events.push_back(std::move(event));
        return true;
    }
};

struct GeneralEvents : nlohmann::json_sax<nlohmann::json> {
    ScanEvents out;
    bool null() override { return out.Null(); }
    bool boolean(bool value) override { return out.Bool(value); }
    bool number_integer(number_integer_t value) override { return out.Integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return out.Unsigned(value); }
    bool number_float(number_float_t, const string_t& text) override { return out.add("float " + text); }
    bool string(string_t& text) override { return out.String(text); }
    bool binary(binary_t&) override { return out.add("binary"); }
    bool start_object(std::size_t) override { return out.StartObject(); }
    bool key(string_t& name) override { return out.Key(name); }
    bool end_object() override { return out.EndObject(); }
    bool start_array(std::size_t) override { return out.StartArray(); }
    bool end_array() override { return out.EndArray(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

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
