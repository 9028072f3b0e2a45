#include "base/edit_distance.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace quenda {
namespace {

TEST(EditDistance, CountsInsertionsDeletionsAndSubstitutions) {
    struct Case {
        const char* name;
        std::string_view a;
        std::string_view b;
        std::size_t want;
    };
    const Case cases[] = {
        {"same word", "deploy-vrx", "deploy-vrx", 0},
        {"one substitution", "deploy-vrz", "deploy-vrx", 1},
        {"one letter left out", "VRX.IP_ADRESS", "VRX.IP_ADDRESS", 1},
        {"a swapped pair is two", "DOMIAN_NAME", "DOMAIN_NAME", 2},
        {"from nothing", "", "status", 6},
        {"to nothing", "check", "", 5},
        {"case counts", "vrx", "VRX", 3},
        {"the longer way round is the same", "kitten", "sitting", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditDistance(c.a, c.b), c.want);
        EXPECT_EQ(EditDistance(c.b, c.a), c.want) << "symmetric";
    }
}

}  // namespace
}  // namespace quenda
