#pragma once
// One check for the tables whose rows end either in success or in a failure of a given text.

#include "base/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quenda::testing {

// Success when wantError is empty, else a failure whose text is exactly wantError.
template <class T>
void ExpectOutcome(const Result<T>& got, const std::string& wantError) {
    if (wantError.empty()) {
        EXPECT_TRUE(got.has_value()) << got.error().Text();
    } else if (got.has_value()) {
        ADD_FAILURE() << "succeeded, but should have failed with: " << wantError;
    } else {
        EXPECT_EQ(got.error().Text(), wantError);
    }
}

}  // namespace quenda::testing
