#include "base/file_text.hpp"

#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda {
namespace {

// A limit is where the read stops, so that a device that never ends cannot hold the run.
TEST(ReadFileTextWithALimit, TakesUpToTheLimitAndRefusesMore) {
    testing::TempDir dir;
    constexpr std::size_t Limit = 100 * 1024;
    struct Case {
        const char* name;
        std::string path;
        std::string wantError;  // empty: the whole file comes back
    };
    const std::string exact = dir.Write("exact.json", std::string(Limit, 'x')).string();
    const std::string over = dir.Write("over.json", std::string(Limit + 1, 'x')).string();
    const Case cases[] = {
        {"exactly the limit", exact, ""},
        {"one byte more", over, over + " is larger than 100 KiB"},
        {"a device that never ends", "/dev/zero", "/dev/zero is larger than 100 KiB"},
        {"no such file", (dir.Path() / "missing").string(),
         "open " + (dir.Path() / "missing").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = ReadFileText(c.path, Limit);
        if (c.wantError.empty()) {
            ASSERT_TRUE(read.has_value()) << read.error().Text();
            EXPECT_EQ(read->size(), Limit);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().Text(), c.wantError);
        }
    }
}

TEST(ByteSizeText, NamesTheLargestUnitThatDividesTheCount) {
    EXPECT_EQ(ByteSizeText(4u << 20), "4 MiB");
    EXPECT_EQ(ByteSizeText(1536 * 1024), "1536 KiB");
    EXPECT_EQ(ByteSizeText(1025), "1025 bytes");
    EXPECT_EQ(ByteSizeText(1), "1 byte");
}

}  // namespace
}  // namespace quenda
