#include "config/formats/properties_parser.hpp"

#include "support/checks/parse_cases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

using testing::ExpectParses;
using testing::ExpectRejects;
using testing::ParseCase;

TEST(PropertiesParser, ParsesDocuments) {
    const ParseCase cases[] = {
        {"empty", "", "{}"},
        {"separators", "a=1\nb:2\nc 3\nd = 4\ne\t:\t5\nf\n", R"({"a":"1","b":"2","c":"3","d":"4","e":"5","f":""})"},
        {"only the first separator counts", "k==x\nu=http://h:1/a=b\n", R"({"k":"=x","u":"http://h:1/a=b"})"},
        {"comments", "# x\n! y\n   # indented\na=1\n", R"({"a":"1"})"},
        {"leading blanks", "   \t\fa = 1\n", R"({"a":"1"})"},
        // Java keeps the blanks at the end of a value.
        {"trailing blanks kept", "a=1  \n", R"({"a":"1  "})"},
        {"continuation", "a=one \\\n     two\nb=x\n", R"({"a":"one two","b":"x"})"},
        {"even backslashes do not continue", "a=c:\\\\\nb=2\n", R"({"a":"c:\\","b":"2"})"},
        {"continuation at the end", "a=x\\", R"({"a":"x"})"},
        {"continued line is no comment", "a=1\\\n  #2\n", R"({"a":"1#2"})"},
        {"continuation inside the key", "lo\\\n  ng=1\n", R"({"long":"1"})"},
        {"escapes", "a=\\t\\n\\r\\f\\\\\\u00e9\\u20AC\\q\n", "{\"a\":\"\\t\\n\\r\\f\\\\\xC3\xA9\xE2\x82\xACq\"}"},
        {"surrogate pair", "a=\\uD83D\\uDE00\n", "{\"a\":\"\xF0\x9F\x98\x80\"}"},
        {"escaped separators in keys", "a\\=b=c\nx\\:y:z\nsp\\ ace v\n", R"({"a=b":"c","x:y":"z","sp ace":"v"})"},
        {"dotted names stay flat", "VRX.PORT=8082\napp=x\napp.url=y\n",
         R"({"VRX.PORT":"8082","app":"x","app.url":"y"})"},
        {"later line wins", "a=1\na=2\n", R"({"a":"2"})"},
        {"crlf and cr line ends", "a=1\r\nb=2\rc=3", R"({"a":"1","b":"2","c":"3"})"},
    };
    ExpectParses(ParseProperties, cases);
}

TEST(PropertiesParser, RejectsMalformedEscapes) {
    const ParseCase cases[] = {
        {"bad hex digit", "a=\\u12G4\n", "line 1: malformed \\uXXXX escape"},
        {"cut short", "a=\\u12", "line 1: malformed \\uXXXX escape"},
        {"bad escape in the key", "\\uXYZW=1\n", "line 1: malformed \\uXXXX escape"},
        {"unpaired surrogate", "a=\\uD800\n", "line 1: \\u escape holds an unpaired surrogate"},
        // The line of an error is where its logical line starts.
        {"line after a continuation", "a=1\\\n2\nb=\\uZZZZ\n", "line 3: malformed \\uXXXX escape"},
    };
    ExpectRejects(ParseProperties, cases);
}

}  // namespace
}  // namespace quenda
