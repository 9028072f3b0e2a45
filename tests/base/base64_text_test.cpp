#include "base/base64_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenda {
namespace {

TEST(DecodeBase64, DecodesPaddedTextAndSkipsLineBreaks) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"no padding", "Zm9vYmFy", "foobar"},
        {"one pad", "Zm9vYmE=", "fooba"},
        {"two pads", "Zm9vYg==", "foob"},
        {"empty", "", ""},
        {"wrapped as openssl writes it", "Zm9v\nYmFy\r\n", "foobar"},
        {"every byte value survives", "AP8AgA==", std::string("\x00\xff\x00\x80", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBase64(c.input), std::optional<std::string>(c.want));
    }
}

TEST(DecodeBase64, RefusesWhatNoEncoderWrites) {
    const char* inputs[] = {
        "Zm9vYmF",    // not a multiple of four
        "Zm9v!mFy",   // outside the alphabet
        "Zm=vYmFy",   // padding inside
        "Zm9vY===",   // three pads
        "Zm9vYh==",   // bits set past the last byte
        "Zm9v-_Fy",   // the URL alphabet
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        EXPECT_EQ(DecodeBase64(input), std::nullopt);
    }
}

}  // namespace
}  // namespace quenda
