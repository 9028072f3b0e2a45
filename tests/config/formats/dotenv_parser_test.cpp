#include "config/formats/dotenv_parser.hpp"

#include "support/checks/parse_cases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

using testing::ExpectParses;
using testing::ExpectRejects;
using testing::ParseCase;

TEST(DotenvParser, ParsesDocuments) {
    const ParseCase cases[] = {
        {"empty", "", "{}"},
        {"plain", "A=1\n  B = two words  \n", R"({"A":"1","B":"two words"})"},
        {"export prefix", "export A=1\nexport\tB=2\nexporter=3\n", R"({"A":"1","B":"2","exporter":"3"})"},
        {"comments and blank lines", "# c\n\n   # indented\n\t\nA=1\n", R"({"A":"1"})"},
        {"inline comment after a blank", "A=abc # c\nB=abc#def\nC= # only a comment\nD=#x\n",
         R"({"A":"abc","B":"abc#def","C":"","D":"#x"})"},
        {"empty value", "A=\nB=  \n", R"({"A":"","B":""})"},
        {"single quotes are literal", "A='a # b \\n ${X}'  # c\n", R"({"A":"a # b \\n ${X}"})"},
        {"double-quote escapes", R"(A="l1\nl2 \"q\" \\ \$x \d \t")", R"({"A":"l1\nl2 \"q\" \\ $x \\d \t"})"},
        {"quoted value spans lines", "A=\"l1\nl2\"\nB='x\ny'\nC=3\n", R"({"A":"l1\nl2","B":"x\ny","C":"3"})"},
        {"quotes keep blanks", "A=\"  padded  \"\n", R"({"A":"  padded  "})"},
        {"crlf lines", "A=1\r\nB=\"x\"\r\n# c\r\n", R"({"A":"1","B":"x"})"},
        {"dots and odd case kept", "VRX.PORT=8082\nlower.Key-1=x\n", R"({"VRX.PORT":"8082","lower.Key-1":"x"})"},
        {"later line wins", "A=1\nA=2\n", R"({"A":"2"})"},
        {"no expansion", "A=${HOME}/x\n", R"({"A":"${HOME}/x"})"},
        {"no final line end", "A=1", R"({"A":"1"})"},
    };
    ExpectParses(ParseDotenv, cases);
}

TEST(DotenvParser, RejectsMalformedInput) {
    const ParseCase cases[] = {
        {"line without equals", "JUST_A_WORD\n", "line 1: expected KEY=value"},
        {"second line without equals", "A=1\nB\n", "line 2: expected KEY=value"},
        {"blank inside the key", "MY KEY=1\n", "line 1: unexpected character 'K' in the key"},
        {"missing key", "=value\n", "line 1: missing key before '='"},
        {"odd byte in the key", "A\x01=1\n", "line 1: unexpected byte 0x01 in the key"},
        {"unclosed double quote", "A=1\nB=\"open\nC=3\n", "line 2: double-quoted value is never closed"},
        {"unclosed single quote", "A='open\n", "line 1: single-quoted value is never closed"},
        {"text after the closing quote", "A=\"x\"y\n", "line 1: unexpected character 'y' after the closing quote"},
        // Line numbers keep counting through values that span lines.
        {"line after a multi-line value", "A=\"a\nb\"\nC\n", "line 3: expected KEY=value"},
    };
    ExpectRejects(ParseDotenv, cases);
}

}  // namespace
}  // namespace quenda
