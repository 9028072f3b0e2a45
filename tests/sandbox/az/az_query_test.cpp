// The query forms and output formats of the sandbox's az.

#include "az/az_query.hpp"

#include <gtest/gtest.h>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace az_query_test {
namespace {

using nlohmann::json;

const json Listed = json::parse(R"([
  {"id": "a", "names": ["n1", "n2"], "on": true},
  {"names": []},
  {"id": "c", "names": ["n3"], "on": false}
])");

TEST(AzQueryTest, SelectsAsJmespathDoes) {
    struct Case {
        const char* name;
        const char* query;
        json want;
    };
    const Case cases[] = {
        {"projection drops what selects nothing", "[].id", json::array({"a", "c"})},
        {"index then member", "[0].id", "a"},
        {"index past the end", "[5].id", nullptr},
        {"member of a member's element", "[0].names[1]", "n2"},
        {"element without the member", "[1].id", nullptr},
        {"nested projection", "[].names[0]", json::array({"n1", "n3"})},
        {"member of a list", "id", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = sandbox::EvalQuery(Listed, c.query);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.want);
    }
    EXPECT_EQ(*sandbox::EvalQuery(json{{"a", {{"b", "x"}}}}, "a.b"), "x");
    for (const char* unsupported : {"[?id=='a']", "[0", ".id", "[x]"}) {
        SCOPED_TRACE(unsupported);
        EXPECT_FALSE(sandbox::EvalQuery(Listed, unsupported));
    }
}

TEST(AzQueryTest, PrintsInTheOutputFormats) {
    struct Case {
        const char* name;
        json value;
        const char* format;
        std::string want;
    };
    const Case cases[] = {
        {"tsv list, a line each", json::array({"a", "c"}), "tsv", "a\nc\n"},
        {"tsv empty list", json::array(), "tsv", ""},
        {"tsv null prints nothing", nullptr, "tsv", ""},
        {"tsv scalar", "x", "tsv", "x\n"},
        {"tsv booleans as az writes them", json::array({true, false}), "tsv", "True\nFalse\n"},
        {"tsv object: its scalar members, tab-separated", json{{"a", "1"}, {"b", 2}, {"c", json::array()}}, "tsv",
         "1\t2\n"},
        {"json, indented by two", json{{"a", 1}}, "json", "{\n  \"a\": 1\n}\n"},
        {"json is the default", json::array({1}), "", "[\n  1\n]\n"},
        {"none", json{{"a", 1}}, "none", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = sandbox::RenderOutput(c.value, c.format);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.want);
    }
    EXPECT_FALSE(sandbox::RenderOutput(json(1), "xml"));
}

}  // namespace
}  // namespace az_query_test
}  // namespace quenda
