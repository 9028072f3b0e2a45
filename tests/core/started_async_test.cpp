#include "core/started_async.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quenda {
namespace {

// A deferred call would run on the caller's thread inside get(), one after another with the
// others the caller started: the call must have a thread of its own.
TEST(StartedAsync, RunsTheCallOnAThreadOfItsOwn) {
    auto started = StartedAsync([] { return std::this_thread::get_id(); });
    EXPECT_NE(started.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace quenda
