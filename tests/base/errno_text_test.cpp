#include "base/errno_text.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace quenda {
namespace {

TEST(ErrnoTextTest, GivesTheSystemsWordsAndANumberForStrangers) {
    struct Case {
        const char* name;
        int input;
        std::string want;
    };
    const Case cases[] = {
        {"missing file", ENOENT, "No such file or directory"},
        {"broken pipe", EPIPE, "Broken pipe"},
        {"no such error", 4242, "Unknown error 4242"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrnoText(c.input), c.want);
    }
}

}  // namespace
}  // namespace quenda
