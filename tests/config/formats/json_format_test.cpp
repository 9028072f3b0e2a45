#include "config/formats/json_format.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace quenda {
namespace {

// Most files are read by the quick scanner, the rest by nlohmann's parser: the document is the
// same either way, the types of numbers included.
TEST(JsonConfigFormat, ReadsWhatTheGeneralParserReads) {
    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {
        {"nested settings", R"({"DOMAIN_NAME":"example.com","VRX":{"PORT":8082,"KEY":"k"},"LIST":[1,"a",null]})"},
        {"signed and unsigned numbers", R"({"a":0,"b":-0,"c":-7,"d":123456789012345678})"},
        {"booleans and null", R"({"t":true,"f":false,"n":null})"},
        {"a name given twice keeps the later value", R"({"a":{"x":1},"a":"two"})"},
        {"escapes", R"({"s":"a\"b\\c\/d\n"})"},
        // Left to nlohmann's parser by the scanner.
        {"fraction and exponent", R"({"f":2.5,"e":1e3})"},
        {"twenty digits", R"({"big":12345678901234567890,"bigger":123456789012345678901})"},
        {"unicode escape", R"({"s":"\u00e9\ud83d\ude00"})"},
        {"a float late in the file", R"({"a":{"b":[1,2,{"c":"d"}]},"z":0.5})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<nlohmann::json> got = ParseJsonConfig(c.input);
        ASSERT_TRUE(got) << got.error().Text();
        const nlohmann::json want = nlohmann::json::parse(c.input);
        EXPECT_EQ(*got, want);
        EXPECT_EQ(got->dump(), want.dump());  // dump tells 1 from 1.0
    }
}

TEST(JsonConfigFormat, TheTopLevelAndDepthRulesHoldOnBothPaths) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"list at the top", "[1]", "the top level must be an object of settings, not a list"},
        {"text at the top", R"("x")", "the top level must be an object of settings, not a single value"},
        {"sixty-five levels", std::string(64, '[').insert(0, "{\"a\":") + std::string(64, ']') + "}",
         "nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<nlohmann::json> got = ParseJsonConfig(c.input);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().Text(), c.want);
    }
    const std::string sixtyFour = std::string(63, '[').insert(0, "{\"a\":") + std::string(63, ']') + "}";
    EXPECT_TRUE(ParseJsonConfig(sixtyFour));
}

}  // namespace
}  // namespace quenda
