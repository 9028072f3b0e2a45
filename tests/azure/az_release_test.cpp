#include "azure/az_release.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenda {
namespace {

TEST(ParseAzRelease, TheFirstTwoNumbers) {
    EXPECT_TRUE(TakesGraphDialect(*ParseAzRelease("2.37.0")));
    EXPECT_TRUE(TakesGraphDialect(*ParseAzRelease("3.0")));
    EXPECT_FALSE(TakesGraphDialect(*ParseAzRelease("2.36.1")));
    EXPECT_FALSE(TakesGraphDialect(*ParseAzRelease("1.99.0")));
    EXPECT_EQ(ParseAzRelease("2.x"), std::nullopt);
    EXPECT_EQ(ParseAzRelease(""), std::nullopt);
    EXPECT_EQ(ParseAzRelease("2.37rc"), std::nullopt);
}

TEST(AzureCliReleaseOf, TheAzureCliMemberOnly) {
    struct Case {
        const char* name;
        std::string answer;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"a current release", R"({"azure-cli": "2.45.0", "azure-cli-core": "2.45.0", "extensions": {}})", "2.45.0"},
        // The core's release is not the tool's: only "azure-cli" names it.
        {"only the core", R"({"azure-cli-core": "2.45.0"})", std::nullopt},
        {"a number", R"({"azure-cli": 2.45})", std::nullopt},
        {"a table, as core.output=table would print", "Azure-cli    Azure-cli-core\n-----------  ----\n2.45.0", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AzureCliReleaseOf(c.answer), c.want);
    }
}

}  // namespace
}  // namespace quenda
