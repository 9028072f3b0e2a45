#include "config/formats/hcl_parser.hpp"

#include "support/checks/parse_cases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

using testing::ExpectParses;
using testing::ExpectRejects;
using testing::ParseCase;

TEST(HclParser, ParsesDocuments) {
    const ParseCase cases[] = {
        {"empty", "", "{}"},
        {"comments only", "# a\n// b\n/* c */\n", "{}"},
        {"scalars", "s = \"x\"\ni = 8082\nn = -12\nf = 2.5\ne = 1e3\nh = 0x1F\nt = true\nb = false\nz = null\n",
         R"({"s":"x","i":8082,"n":-12,"f":2.5,"e":1000.0,"h":31,"t":true,"b":false,"z":null})"},
        {"colon as assignment", "a: 1\n", R"({"a":1})"},
        {"dotted bare name stays one name", "VRX.PORT = 8082\nlower.Key-x_1 = 1\n",
         R"({"VRX.PORT":8082,"lower.Key-x_1":1})"},
        {"quoted name", "\"odd key\" = 1\n", R"({"odd key":1})"},
        {"escapes",
         R"(s = "q\"b\\n\n\t\r\u00e9\U0001F600\ud83d\ude00")"
         "\n",
         "{\"s\":\"q\\\"b\\\\n\\n\\t\\r\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80\"}"},
        {"template kept as written", "s = \"${var.x}\"\n", R"({"s":"${var.x}"})"},
        {"block", "VRX {\n  PORT = 8082\n  KEY = \"k\"\n}\n", R"({"VRX":{"PORT":8082,"KEY":"k"}})"},
        {"block on one line", "VRX { PORT = 8082 }", R"({"VRX":{"PORT":8082}})"},
        {"brace on the next line", "VRX\n{\nPORT = 1\n}\n", R"({"VRX":{"PORT":1}})"},
        {"labelled blocks nest per label", "server \"web\" eu { port = 80 }\n",
         R"({"server":{"web":{"eu":{"port":80}}}})"},
        {"blocks of one name merge", "s \"a\" { x = 1 }\ns \"b\" { y = 2 }\nVRX { A = 1 }\nVRX { B = 2 }\n",
         R"({"s":{"a":{"x":1},"b":{"y":2}},"VRX":{"A":1,"B":2}})"},
        {"nested blocks", "a {\n b {\n  c = 1\n }\n}\n", R"({"a":{"b":{"c":1}}})"},
        {"object value, commas", "o = { a = 1, b = \"x\", }\n", R"({"o":{"a":1,"b":"x"}})"},
        {"object value, lines", "o = {\n  a = 1\n  b: [1, 2,]\n}\n", R"({"o":{"a":1,"b":[1,2]}})"},
        {"list over lines with trailing comma", "l = [\n  1,\n  \"a\",\n  true,\n]\n", R"({"l":[1,"a",true]})"},
        {"nested and empty lists", "l = [[1], [2, [3]], []]\no = {}\n", R"({"l":[[1],[2,[3]],[]],"o":{}})"},
        {"comments in odd places", "/* lead */ a = 1 # tail\nb = /* mid */ 2 // tail\nc /* k */ = [1, # in list\n 2]\n",
         R"({"a":1,"b":2,"c":[1,2]})"},
        {"block comment over lines ends the attribute", "a = 1 /* x\n y */ b = 2\n", R"({"a":1,"b":2})"},
        {"heredoc", "h = <<EOF\nline1\n  line2\nEOF\nx = 1\n", R"({"h":"line1\n  line2\n","x":1})"},
        {"indented heredoc strips common indent", "h = <<-EOT\n    a\n      b\n    EOT\n", R"({"h":"a\n  b\n"})"},
        {"crlf lines", "a = 1\r\nb {\r\n c = \"x\"\r\n}\r\n", R"({"a":1,"b":{"c":"x"}})"},
        // Integers beyond 64 bits are kept as the nearest double rather than refused.
        {"huge integer", "n = 99999999999999999999\n", R"({"n":1e20})"},
    };
    ExpectParses(ParseHcl, cases);
}

TEST(HclParser, RejectsMalformedInput) {
    const ParseCase cases[] = {
        {"missing value", "a =", "line 1, column 4: expected a value, found the end of the file"},
        {"missing equals", "a 1\n", "line 1, column 3: expected '=' or '{' after \"a\", found a number"},
        {"unclosed block", "VRX {\n a = 1\n", "line 1, column 5: '{' is never closed"},
        {"stray brace", "a = 1\n}\n", "line 2, column 1: '}' without a matching '{'"},
        {"unclosed string", "a = \"abc\nb = 1\n", "line 1, column 5: string is not closed on its line"},
        {"unknown escape", "a = \"x\\q\"\n", "line 1, column 7: unknown escape sequence \\q in string"},
        {"short unicode escape", "a = \"\\u12\"\n", "line 1, column 10: expected a hexadecimal digit"},
        {"lone surrogate", "a = \"\\ud800\"\n", "line 1, column 6: escape sequence is not a Unicode character"},
        {"attribute twice", "a = 1\na = 2\n", "line 2, column 1: \"a\" is defined more than once"},
        {"attribute and block", "VRX = 1\nVRX { a = 1 }\n", "line 2, column 1: \"VRX\" is defined more than once"},
        {"same attribute in merged blocks", "b { x = 1 }\nb { x = 2 }\n", "\"x\" is defined more than once"},
        {"reference", "a = var.x\n", "line 1, column 5: \"var.x\" is not a value"},
        {"arithmetic", "a = 1 + 2\n", "line 1, column 7: unexpected character '+'"},
        {"two attributes on a line", "a = 1 b = 2\n",
         "expected the end of the line after the value of \"a\", found \"b\""},
        {"unclosed list", "a = [1, 2\n", "line 1, column 5: '[' is never closed"},
        {"list without comma", "a = [1 2]\n", "line 1, column 8: expected ',' or ']' in the list, found a number"},
        {"unclosed comment", "a = 1 /* x\n", "line 1, column 7: comment opened with /* is never closed"},
        {"unclosed heredoc", "h = <<EOF\ntext\n", "line 1, column 5: heredoc <<EOF is never closed"},
        {"malformed number", "a = 1.2.3\n", "line 1, column 5: malformed number \"1.2.3\""},
        {"number glued to a name", "a = 12abc\n", "malformed number \"12abc\""},
        {"lone minus", "a = -x\n", "unexpected character '-'"},
        {"control byte", "a = \x01\n", "line 1, column 5: unexpected byte 0x01"},
        {"list too deep", "a = " + std::string(100000, '['), "line 1, column 68: nested deeper than 64 levels"},
        {"blocks too deep",
         [] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "b {\n";
             return s;
         }(),
         "line 64, column 3: nested deeper than 64 levels"},
    };
    ExpectRejects(ParseHcl, cases);
}

TEST(HclParser, NestsUpToTheLimit) {
    // The document is the first level, so a value may sit inside 63 more containers.
    const std::string deepest = "a = " + std::string(63, '[') + std::string(63, ']') + "\n";
    EXPECT_TRUE(ParseHcl(deepest).has_value());
    const std::string tooDeep = "a = " + std::string(64, '[') + std::string(64, ']') + "\n";
    EXPECT_FALSE(ParseHcl(tooDeep).has_value());
}

}  // namespace
}  // namespace quenda
