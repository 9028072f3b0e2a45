#include "vrx/response_map.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quenda::vrx {
namespace {

TEST(ResponseToMapTest, DecodesListAnswers) {
    struct Case {
        const char* name;
        std::string body;
        ListMap want;
    };
    const Case cases[] = {
        {"one element with two strings", R"({"result":[{"name":"a","href":"http://h/x"}]})",
         {{"result", {{{"name", "a"}, {"href", "http://h/x"}}}}}},
        {"null list is empty", R"({"result":null})", {{"result", {}}}},
        {"null element has no members", R"({"result":[null]})", {{"result", {StringMap{}}}}},
        {"null member is empty text", R"({"result":[{"name":null}]})", {{"result", {{{"name", ""}}}}}},
        {"body null", "null", {}},
        {"empty object", "{}", {}},
        {"white space around the value", " \n{\"a\":[]}\t\r\n ", {{"a", {}}}},
        {"order of the body kept", R"({"r":[{"n":"2"},{"n":"1"}]})", {{"r", {{{"n", "2"}}, {{"n", "1"}}}}}},
        {"later duplicate member counts", R"({"r":[{"n":"1"}],"r":[]})", {{"r", {}}}},
        {"escapes decoded", R"({"r":[{"n":"a\u003cb\n"}]})", {{"r", {{{"n", "a<b\n"}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ResponseToMap(std::string_view(c.body));
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, c.want);
    }
}

TEST(ResponseToMapTest, RejectsEveryOtherShape) {
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"empty body", ""},
        {"white space only", "  \n"},
        {"html page", "<html><body>Bad Gateway</body></html>"},
        {"trailing garbage", R"({"result":[]} x)"},
        {"second value", R"({} {})"},
        {"truncated", R"({"result":[{"name":"a"})"},
        {"top-level list", "[]"},
        {"top-level string", R"("result")"},
        {"top-level number", "1"},
        {"member is a number", R"({"result":[],"count":3})"},
        {"member is a boolean", R"({"result":true})"},
        {"member is a string", R"({"result":"x"})"},
        {"member is an object", R"({"result":{}})"},
        {"element is a string", R"({"result":["x"]})"},
        {"element is a list", R"({"result":[[]]})"},
        {"element member is a number", R"({"result":[{"key":1}]})"},
        {"element member is a boolean", R"({"result":[{"ok":false}]})"},
        {"element member is a list", R"({"result":[{"link":[]}]})"},
        {"element member is an object", R"({"result":[{"link":{}}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = ResponseToMap(std::string_view(c.body));
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().GetKind(), Error::Kind::Plain);
        EXPECT_FALSE(got.error().Text().empty());
    }
}

TEST(ResponseToMapTest, LargeAndDeepBodiesAreErrorsNotCrashes) {
    const std::string deep(1'000'000, '[');
    auto nested = ResponseToMap(std::string_view(deep));
    ASSERT_FALSE(nested.has_value());

    const std::string big = R"({"result":[)" + std::string(100'000'000, 'x');
    EXPECT_FALSE(ResponseToMap(std::string_view(big)).has_value());
}

TEST(ResponseToMapTest, ReadsAStreamToItsEnd) {
    std::istringstream body(R"({"result":[{"name":"x"}]})");
    auto got = ResponseToMap(body);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(got->at("result").at(0).at("name"), "x");

    std::istringstream broken("{");
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(ResponseToMap(broken).has_value());
}

}  // namespace
}  // namespace quenda::vrx
