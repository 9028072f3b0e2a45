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

// quenda asks for the secure-LDAP address where today's API versions put it, or else where the
// classic one did: the first side unless JMESPath counts it false.
TEST(AzQueryTest, AnOrExpressionTakesItsFirstSideThatIsNotFalse) {
    const json current = json::parse(R"({"properties": {"replicaSets": [{"externalAccessIpAddress": "20.50.0.4"}],
                                                       "ldapsSettings": {"ldaps": "Enabled"}}})");
    const json classic = json::parse(R"({"properties": {"ldapsSettings": {"externalAccessIpAddress": "20.50.0.9"}}})");
    const json unhealthy = json::parse(R"({"properties": {"replicaSets": [{"serviceStatus": "Failed"}],
                                                         "ldapsSettings": {"ldaps": "Enabled"}}})");
    const char* address =
        "properties.replicaSets[0].externalAccessIpAddress || properties.ldapsSettings.externalAccessIpAddress";
    const json falsy = json::parse(R"({"s": "", "l": [], "o": {}, "f": false, "z": 0, "b": "x"})");
    struct Case {
        const char* name;
        const json& value;
        const char* query;
        json want;
    };
    const Case cases[] = {
        {"today's shape", current, address, "20.50.0.4"},
        {"the classic shape", classic, address, "20.50.0.9"},
        {"neither side: null", unhealthy, address, nullptr},
        {"an empty string is false", falsy, "s || b", "x"},
        {"an empty list is false", falsy, "l || b", "x"},
        {"an empty object is false", falsy, "o || b", "x"},
        {"false is false", falsy, "f || b", "x"},
        {"zero is not false", falsy, "z || b", 0},
        {"all false: the last side", falsy, "s || l || f", false},
        {"three sides", falsy, "s||missing||b", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = sandbox::EvalQuery(c.value, c.query);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.want);
    }
    // A side that is not a path is an error even when an earlier side wins.
    for (const char* malformed : {"b ||", "|| b", "b || [x]", "b |||| s"}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(sandbox::EvalQuery(falsy, malformed));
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
        // knack lower-cases a bool in tsv (str(data).lower()), unlike its table output.
        {"tsv booleans as az writes them", json::array({true, false}), "tsv", "true\nfalse\n"},
        {"tsv object: its scalar members, tab-separated", json{{"a", "1"}, {"b", 2}, {"c", json::array()}}, "tsv",
         "1\t2\n"},
        {"json, indented by two", json{{"a", 1}}, "json", "{\n  \"a\": 1\n}\n"},
        {"json is the default", json::array({1}), "", "[\n  1\n]\n"},
        {"none", json{{"a", 1}}, "none", ""},
        {"jsonc as json", json::array({1}), "jsonc", "[\n  1\n]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = sandbox::RenderOutput(c.value, c.format);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.want);
    }
    EXPECT_FALSE(sandbox::RenderOutput(json(1), "xml"));
}

// What an administrator's core.output=table makes az print: knack's automatic table of the
// scalar members, never JSON member lines.
TEST(AzQueryTest, TablesShowEachElementsScalarMembers) {
    struct Case {
        const char* name;
        json value;
        std::string want;
    };
    const Case cases[] = {
        {"ids, types, nulls, lists and objects are left out; the header gets two spaces more",
         json::parse(R"([{"id": "/x", "type": "t", "name": "rg", "location": "westeurope", "managedBy": null,
                          "properties": {"provisioningState": "Succeeded"}, "tags": []},
                         {"id": "/y", "name": "second-rg", "location": "uk"}])"),
         "Location    Name\n"
         "----------  ---------\n"
         "westeurope  rg\n"
         "uk          second-rg\n"},
        {"a member some rows lack stays empty there; numbers are right-aligned and booleans as Python writes them",
         json::parse(R"([{"n": 7, "on": true}, {"n": 123}])"),
         "  N  On\n"
         "---  ----\n"
         "  7  True\n"
         "123\n"},
        {"one object is one row", json{{"provisioningState", "Running"}},
         "ProvisioningState\n"
         "-------------------\n"
         "Running\n"},
        {"a scalar is the Result", "20.50.0.4",
         "Result\n"
         "---------\n"
         "20.50.0.4\n"},
        {"lists as numbered columns", json::array({json::array({"a", "b"})}),
         "Column1    Column2\n"
         "---------  ---------\n"
         "a          b\n"},
        {"nothing to show", json::array(), "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sandbox::RenderOutput(c.value, "table"), c.want);
    }
}

TEST(AzQueryTest, YamlIsPyYamlsBlockStyle) {
    const json deployment = json::parse(R"({
      "name": "azure_vrx_template",
      "properties": {"provisioningState": "Running", "error": null, "parameters": {}, "outputs": [],
                     "dependencies": [{"dependsOn": ["vnet", "nsg"], "id": "/x"}]},
      "tags": ["a", ["b", "c"]]
    })");
    EXPECT_EQ(sandbox::RenderOutput(deployment, "yaml"),
              "name: azure_vrx_template\n"
              "properties:\n"
              "  dependencies:\n"
              "  - dependsOn:\n"
              "    - vnet\n"
              "    - nsg\n"
              "    id: /x\n"
              "  error: null\n"
              "  outputs: []\n"
              "  parameters: {}\n"
              "  provisioningState: Running\n"
              "tags:\n"
              "- a\n"
              "- - b\n"
              "  - c\n");
    // Strings YAML would read as something else are quoted; the rest stay plain.
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"5a4db0c5-0000-4000-8000-000000000002", "5a4db0c5-0000-4000-8000-000000000002"},
        {"https://203.0.113.9/vrx/", "https://203.0.113.9/vrx/"},
        {"O'Brien App", "O'Brien App"},
        {"true", "'true'"},
        {"No", "'No'"},
        {"null", "'null'"},
        {"123", "'123'"},
        {"1.5", "'1.5'"},
        {"2027-01-01", "'2027-01-01'"},
        {"", "''"},
        {"key: value", "'key: value'"},
        {"it's: here", "'it''s: here'"},
        {"- item", "'- item'"},
        {"*star", "'*star'"},
        {"two\nlines", "\"two\\nlines\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sandbox::RenderOutput(json{{"k", c.text}}, "yaml"), std::string("k: ") + c.want + "\n");
    }
    EXPECT_EQ(sandbox::RenderOutput("Registered", "yaml"), "Registered\n...\n");  // a lone scalar ends the document
    EXPECT_EQ(sandbox::RenderOutput(json::array(), "yamlc"), "[]\n");
}

}  // namespace
}  // namespace az_query_test
}  // namespace quenda
