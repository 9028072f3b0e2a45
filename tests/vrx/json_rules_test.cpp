/*
 * Pins down the JSON text the writing functions produce and the way a RecordReader fills a struct
 * from parsed text. The writing tests compare whole strings, so escapes, key order and the
 * difference between null and empty are fixed byte for byte. The reading tests go through
 * fillSample, which parses the text and then runs one reader chain over the result. The last test
 * covers a parser that reads one value and ignores what follows.
 */
#include "vrx/json_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quenda::vrx {
namespace {

TEST(JsonWritingTest, AbsentIsNullEmptyIsEmpty) {
    using List = std::optional<std::vector<std::string>>;
    using Map = std::optional<std::map<std::string, std::string>>;
    EXPECT_EQ(JsonStringList(List{}), "null");
    EXPECT_EQ(JsonStringList(List{std::vector<std::string>{}}), "[]");
    EXPECT_EQ(JsonStringList(List{{"a<b&c", "d"}}), R"(["a\u003cb\u0026c","d"])");
    EXPECT_EQ(JsonStringMap(Map{}), "null");
    EXPECT_EQ(JsonStringMap(Map{std::map<std::string, std::string>{}}), "{}");
}

TEST(JsonWritingTest, MapKeysInByteOrder) {
    std::map<std::string, std::string> map{{"domain", "Shared Domain"}, {"authenticationkey", "k"}, {"B", "1"}};
    EXPECT_EQ(JsonStringMap(map), R"({"B":"1","authenticationkey":"k","domain":"Shared Domain"})");
    // Bytes above 0x7f sort after every ASCII key.
    std::map<std::string, std::string> high{{"\xC3\xA9", "1"}, {"z", "2"}};
    // std::string compares its bytes as unsigned, so 0xC3 stands above z at 0x7A even where char
    // is signed.
    EXPECT_EQ(JsonStringMap(high), "{\"z\":\"2\",\"\xC3\xA9\":\"1\"}");
}

TEST(JsonWritingTest, FreeFormValues) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> input;
        std::string want;
    };
    // 18446744073709551615 is 2^64 - 1 and does not fit a signed 64-bit integer; a writer that
    // went through one would print -1.
    const Case cases[] = {
        {"absent", std::nullopt, "null"},
        {"json null", nlohmann::json(nullptr), "null"},
        {"text escaped", nlohmann::json("a<b&c"), R"("a\u003cb\u0026c")"},
        {"negative integer", nlohmann::json(-7), "-7"},
        {"big unsigned", nlohmann::json(18446744073709551615ULL), "18446744073709551615"},
        {"fraction", nlohmann::json(1.5), "1.5"},
        {"nested in key order", nlohmann::json::parse(R"({"z":[true,{}],"a":{"y":null,"b":"<"}})"),
         R"({"a":{"b":"\u003c","y":null},"z":[true,{}]})"},
        {"empty list", nlohmann::json::array(), "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = JsonFreeValue(c.input);
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, c.want);
    }
    // JSON has no number for NaN or infinity, and the library's own dump would write null for
    // them. The writer must fail instead, also when the value sits deeper in a list.
    EXPECT_FALSE(JsonFreeValue(nlohmann::json(std::numeric_limits<double>::quiet_NaN())).has_value());
    EXPECT_FALSE(JsonFreeValue(nlohmann::json::array({1, std::numeric_limits<double>::infinity()})).has_value());
    EXPECT_FALSE(JsonFreeValue(nlohmann::json::binary({1, 2})).has_value());
}

struct Sample {
    std::string Name;
    std::int64_t Count = 0;
    bool Flag = false;
    std::vector<std::map<std::string, std::string>> Link;
};

// Returns the error, or nothing on success, so EXPECT_FALSE on the call means it worked. Text that
// does not parse returns before the reader runs and leaves s alone.
std::optional<Error> fillSample(Sample& s, std::string_view text) {
    auto parsed = ParseOrderedJson(text);
    if (!parsed) return parsed.error();
    return RecordReader()
        .String("name", s.Name)
        .Int("count", s.Count)
        .Bool("flag", s.Flag)
        .StringMapList("link", s.Link)
        .Fill(*parsed);
}

TEST(RecordReaderTest, MatchesNamesExactlyThenWithoutCase) {
    Sample s;
    EXPECT_FALSE(fillSample(s, R"({"NAME":"a","Count":3,"fLaG":true,"other":{"x":1}})"));
    EXPECT_EQ(s.Name, "a");
    EXPECT_EQ(s.Count, 3);
    EXPECT_TRUE(s.Flag);

    // A member of the very name wins over one matching without case that came before it.
    Sample t;
    EXPECT_FALSE(fillSample(t, R"({"Name":"loose","name":"exact"})"));
    EXPECT_EQ(t.Name, "exact");
}

TEST(RecordReaderTest, NullLeavesTheFieldAsItWas) {
    Sample s;
    s.Name = "kept";
    EXPECT_FALSE(fillSample(s, R"({"name":null,"count":null,"link":null})"));
    EXPECT_EQ(s.Name, "kept");
    EXPECT_TRUE(s.Link.empty());
    EXPECT_FALSE(fillSample(s, "null"));
}

TEST(RecordReaderTest, FirstTypeErrorReportedOthersStillFill) {
    Sample s;
    // Both count and flag have the wrong kind. The one error kept must name count, which comes
    // before flag in the text and in the reader chain alike.
    auto error = fillSample(s, R"({"count":"3","name":"a","flag":1,"link":[{"rel":"x","n":null}]})");
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->Text().find("\"count\""), std::string::npos) << error->Text();
    EXPECT_EQ(s.Count, 0);
    EXPECT_FALSE(s.Flag);
    EXPECT_EQ(s.Name, "a");
    ASSERT_EQ(s.Link.size(), 1u);
    // A null inside a string map becomes an empty string, unlike a null field, which keeps its old
    // value.
    EXPECT_EQ(s.Link[0], (std::map<std::string, std::string>{{"rel", "x"}, {"n", ""}}));
}

TEST(RecordReaderTest, IntegerRules) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        std::int64_t want;
    };
    // 9223372036854775807 is 2^63 - 1, the largest std::int64_t. One more must be refused, since a
    // plain cast from unsigned would turn it into a negative count.
    const Case cases[] = {
        {"negative", R"({"count":-5})", true, -5},
        {"largest", R"({"count":9223372036854775807})", true, 9223372036854775807LL},
        {"too large", R"({"count":9223372036854775808})", false, 0},
        {"fraction", R"({"count":1.5})", false, 0},
        {"boolean", R"({"count":true})", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sample s;
        auto error = fillSample(s, c.text);
        EXPECT_EQ(!error.has_value(), c.ok);
        EXPECT_EQ(s.Count, c.want);
    }
}

TEST(RecordReaderTest, NotAnObjectOrNotJson) {
    Sample s;
    EXPECT_TRUE(fillSample(s, R"(["name"])").has_value());
    EXPECT_TRUE(fillSample(s, R"({"name":"a")").has_value());
    EXPECT_TRUE(s.Name.empty());
}

TEST(ParseFirstJsonValueTest, StopsAfterTheFirstValue) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // A brace inside a string must not end the object, and an escaped quote must not end the
    // string. A bracket ends its value at once, so [1,[2]]{ passes, while a literal needs a break
    // after it: null x passes and nullx fails.
    const Case cases[] = {
        {"object then garbage", R"({"a":"}"} <html>)", true},
        {"list then more", R"([1,[2]]{)", true},
        {"string with escaped quote", R"("a\"b" x)", true},
        {"literal then blank", "null x", true},
        {"literal glued to garbage", "nullx", false},
        {"empty", "", false},
        {"never closes", R"({"a":[)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseFirstJsonValue(c.text).has_value(), c.ok);
    }
    EXPECT_EQ(ParseFirstJsonValue(R"({"a":"}"} <html>)")->at("a"), "}");
}

}  // namespace
}  // namespace quenda::vrx
