// The OData filter clauses the sandbox's az reads, and the ones it refuses.

#include "az/odata_filter.hpp"

#include <gtest/gtest.h>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace odata_filter_test {
namespace {

TEST(ODataFilterTest, ReadsAnEqualityOnADisplayNameOrAnAppId) {
    struct Case {
        const char* name;
        const char* text;
        const char* member;
        const char* value;
    };
    const Case cases[] = {
        {"display name", "displayName eq 'VRX App'", "displayName", "VRX App"},
        {"app id", "appId eq '2565bd9d-da50-47d4-8b85-4c97f669dc36'", "appId", "2565bd9d-da50-47d4-8b85-4c97f669dc36"},
        {"a doubled quote is one quote", "displayName eq 'O''Brien'", "displayName", "O'Brien"},
        {"a literal of quotes only", "displayName eq ''''''", "displayName", "''"},
        {"names and operator in any case", "DISPLAYNAME Eq 'x'", "displayName", "x"},
        {"spaces around and inside", "  displayName  eq  ' a  b '  ", "displayName", " a  b "},
        {"the empty literal", "displayName eq ''", "displayName", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clause = sandbox::ParseFilter(c.text);
        ASSERT_TRUE(clause);
        EXPECT_EQ(clause->member, c.member);
        EXPECT_EQ(clause->value, c.value);
    }
}

TEST(ODataFilterTest, RefusesEverythingElse) {
    for (const char* text : {
             "startswith(displayName,'VRX')",           // the form --display-name sends, not --filter's here
             "displayName eq 'a' and appId eq 'b'",     // one clause only
             "displayName ne 'a'",                      // eq only
             "mail eq 'a@example.org'",                 // displayName and appId only
             "displayName eq 'unterminated",            // the literal never ends
             "displayName eq 'O'Brien'",                // a lone quote ends the literal early
             "displayName eq unquoted",
             "displayNameeq 'a'",
             "displayName eq'a'",
             "",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(sandbox::ParseFilter(text));
    }
}

}  // namespace
}  // namespace odata_filter_test
}  // namespace quenda
