/*
 * Tests ResponseToMap, which turns a list answer into a map from each member name to a list of
 * string maps. The random test gives the same generated body to it and to a plain reference
 * decoder and asks for equal maps or equal errors. Tables then fix which shapes are accepted and
 * which are refused. The last tests cover very large or deep bodies and reading from a stream.
 */
#include "vrx/response_map.hpp"

#include "vrx/json_rules.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <sstream>

namespace quenda::vrx {
namespace {

// The decoder as it was written first: parse the whole document, then walk it. The streaming
// decoder must give the same map or the very same error text for every body.
Result<ListMap> documentResponseToMap(std::string_view body) {
    // The random test compares error texts, so this wording must stay the same as that of
    // ResponseToMap.
    auto shape = [](std::string_view where, const nlohmann::json& value, std::string_view want) {
        return Error::Plain(fmt::format("cannot decode the list answer: {} is {}, expected {}", where,
                                        JsonTypeName(value), want));
    };
    // A syntax error anywhere returns here, before any shape is looked at. For {"a":1 the error is
    // about the missing end and not about the number, and ResponseToMap has to agree.
    auto parsed = TRY(ParseJson(body));
    ListMap out;
    if (parsed.is_null()) return out;
    if (!parsed.is_object()) return Fail(shape("the answer", parsed, "an object"));
    for (const auto& [name, list] : parsed.items()) {
        // The entry is made before the null check, so {"result":null} gives result with an empty
        // list rather than no entry. A null element is handled in the same way below and counts as
        // an empty map.
        auto& elements = out[name];
        if (list.is_null()) continue;
        if (!list.is_array()) return Fail(shape(fmt::format("member \"{}\"", name), list, "a list"));
        for (const auto& element : list) {
            auto& fields = elements.emplace_back();
            if (element.is_null()) continue;
            if (!element.is_object()) return Fail(shape(fmt::format("an element of \"{}\"", name), element, "an object"));
            for (const auto& [key, value] : element.items()) {
                if (value.is_null()) {
                    fields[key];
                } else if (value.is_string()) {
                    fields[key] = value.get<std::string>();
                } else {
                    return Fail(shape(fmt::format("member \"{}\" of an element of \"{}\"", key, name), value, "a string"));
                }
            }
        }
    }
    return out;
}

// Small random answers from names and values chosen to collide: duplicate names, nulls, every
// wrong kind at every level, cut short or spoilt at a random byte.
std::string randomAnswer(std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* names[] = {"\"a\"", "\"b\"", "\"B\"", "\"r\""};
    // 1e999 follows the JSON grammar but is too large for a double, so it tests the number range
    // as well as the kind.
    const char* scalars[] = {"null", "true", "1", "-2.5", "1e999", "\"x\"", "\"\"", "{}", "[]", "[1]", "{\"k\":[]}"};
    auto scalar = [&] { return std::string(scalars[pick(std::size(scalars))]); };
    auto element = [&] {
        if (pick(5) == 0) return scalar();
        std::string out = "{";
        for (int i = pick(4); i > 0; --i) {
            if (out.size() > 1) out += ',';
            out += names[pick(std::size(names))];
            out += ':';
            out += pick(3) == 0 ? scalar() : std::string("\"v") + std::to_string(pick(9)) + "\"";
        }
        return out + "}";
    };
    auto list = [&] {
        if (pick(6) == 0) return scalar();
        std::string out = "[";
        for (int i = pick(4); i > 0; --i) {
            if (out.size() > 1) out += ',';
            out += element();
        }
        return out + "]";
    };
    std::string body;
    if (pick(12) == 0) {
        body = list();
    } else {
        body = "{";
        for (int i = pick(5); i > 0; --i) {
            if (body.size() > 1) body += ',';
            body += names[pick(std::size(names))];
            body += ':';
            body += list();
        }
        body += "}";
    }
    // The + 1 lets the cut fall anywhere from length 0, an empty body, to the full length, which
    // changes nothing.
    if (pick(8) == 0) body.resize(random() % (body.size() + 1));
    // A body cut to length 0 must skip this, or the modulus would be zero.
    if (pick(8) == 0 && !body.empty()) body[random() % body.size()] = "x,]}\" "[pick(5)];
    return body;
}

TEST(ResponseToMapTest, GivesWhatDecodingTheWholeDocumentGives) {
    // The seed is fixed and the picks use plain remainders, so a failing body comes back on the
    // next run.
    std::mt19937 random(14);
    for (int i = 0; i < 20000; ++i) {
        const std::string body = randomAnswer(random);
        SCOPED_TRACE(body);
        auto want = documentResponseToMap(body);
        auto got = ResponseToMap(std::string_view(body));
        // When the two disagree just one of them holds an error, and the condition picks that one
        // for the message.
        ASSERT_EQ(got.has_value(), want.has_value()) << (want ? got.error().Text() : want.error().Text());
        if (want) {
            ASSERT_EQ(*got, *want);
        } else {
            ASSERT_EQ(got.error().Text(), want.error().Text());
            ASSERT_EQ(got.error().GetKind(), want.error().GetKind());
        }
    }
}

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
    // The whole body must be one value, so text after it is an error. An empty {} or [] in the
    // wrong place is refused like a filled one.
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
    // A parser that calls itself for each level would use up the stack on a million open lists.
    const std::string deep(1'000'000, '[');
    auto nested = ResponseToMap(std::string_view(deep));
    ASSERT_FALSE(nested.has_value());

    // The first 11 bytes are good and the first x is already an error; the rest makes the body
    // about 100 MB.
    const std::string big = R"({"result":[)" + std::string(100'000'000, 'x');
    EXPECT_FALSE(ResponseToMap(std::string_view(big)).has_value());
}

TEST(ResponseToMapTest, ReadsAStreamToItsEnd) {
    std::istringstream body(R"({"result":[{"name":"x"}]})");
    auto got = ResponseToMap(body);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(got->at("result").at(0).at("name"), "x");

    std::istringstream broken("{");
    // badbit makes reading fail; that must give an error and not an empty map.
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(ResponseToMap(broken).has_value());
}

}  // namespace
}  // namespace quenda::vrx
