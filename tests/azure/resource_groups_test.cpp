#include "azure/resource_groups.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

TEST(ResourceGroupListed, ComparesTrimmedLinesWithTheUntrimmedGroup) {
    struct Case {
        const char* name;
        std::string list;
        std::string group;
        bool want;
    };
    const Case cases[] = {
        {"alone", "rg-vrx", "rg-vrx", true},
        {"among others", "first\nrg-vrx\nlast\n", "rg-vrx", true},
        {"blanks and tabs around", "other\n  \trg-vrx \t\n", "rg-vrx", true},
        {"carriage return", "other\r\nrg-vrx\r\n", "rg-vrx", true},
        {"no-break and ideographic spaces", "\u00a0rg-vrx\u3000\n", "rg-vrx", true},
        {"line and paragraph separators", "\u2028rg-vrx\u2029", "rg-vrx", true},
        {"a longer name", "rg-vrx-2\n", "rg-vrx", false},
        {"a shorter name", "rg\n", "rg-vrx", false},
        {"letter case counts", "RG-VRX\n", "rg-vrx", false},
        {"blank inside", "rg -vrx\n", "rg-vrx", false},
        {"group with a trailing blank never matches", "rg-vrx \nrg-vrx\n", "rg-vrx ", false},
        {"group with a leading blank never matches", " rg-vrx\n", " rg-vrx", false},
        {"empty list", "", "rg-vrx", false},
        {"only line feeds", "\n\n", "rg-vrx", false},
        {"a line that is only part of the name", "rg-\nvrx\n", "rg-vrx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResourceGroupListed(c.list, c.group), c.want);
    }
}

}  // namespace
}  // namespace quenda
