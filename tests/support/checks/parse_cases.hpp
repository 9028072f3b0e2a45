#pragma once
// Table runners for the configuration parsers' tests: each row is a text and the document
// it must give, or the error it must be refused with.

#include "base/error.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <span>
#include <string>

namespace quenda::testing {

struct ParseCase {
    std::string name;
    std::string input;
    std::string want;  // the document as JSON text, or a part of the error text
};

template <class Parse>
void ExpectParses(Parse parse, std::span<const ParseCase> cases) {
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Result<nlohmann::json> got = parse(c.input);
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, nlohmann::json::parse(c.want));
    }
}

template <class Parse>
void ExpectRejects(Parse parse, std::span<const ParseCase> cases) {
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Result<nlohmann::json> got = parse(c.input);
        ASSERT_FALSE(got.has_value()) << got->dump();
        EXPECT_NE(got.error().Text().find(c.want), std::string::npos) << got.error().Text();
    }
}

}  // namespace quenda::testing
