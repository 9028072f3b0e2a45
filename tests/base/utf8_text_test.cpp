#include "base/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

// The ASCII run before a fault is skipped in blocks: a fault must be found at every place
// within and across a block, and a sequence split by a block's edge must still decode.
TEST(FindInvalidUtf8, FindsTheFirstFaultWhereverItFalls) {
    struct Case {
        const char* name;
        std::string fault;
        std::size_t offsetInFault;
    };
    const Case cases[] = {
        {"stray continuation byte", "\x80", 0},
        {"lone lead byte at the end", "\xc3", 0},
        {"overlong slash", "\xc0\xaf", 0},
        {"surrogate", "\xed\xa0\x80", 0},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"valid then invalid", "\xc3\xa9\xff", 2},
    };
    for (const Case& c : cases) {
        for (std::size_t before = 0; before < 20; ++before) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(before) + " ASCII bytes");
            const std::string text = std::string(before, 'a') + c.fault + std::string(9, 'b');
            EXPECT_EQ(FindInvalidUtf8(text), before + c.offsetInFault);
        }
    }
    for (std::size_t before = 0; before < 20; ++before) {
        SCOPED_TRACE(before);
        EXPECT_EQ(FindInvalidUtf8(std::string(before, 'a') + "\xe2\x80\xa8\xf0\x9f\x98\x80" + std::string(before, 'z')),
                  std::string_view::npos);
    }
    EXPECT_EQ(FindInvalidUtf8(""), std::string_view::npos);
}

}  // namespace
}  // namespace quenda
