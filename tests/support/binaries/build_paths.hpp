#pragma once
// Where the build put the binaries that tests run. Found from the test executable's own place
// (build/tests/<module>_tests), so no path is compiled in and objects stay the same across clones.

#include <string>

namespace quenda::testing {

// The build folder: QUENDA_BUILD_DIR when set, else the folder above the test executable's.
[[nodiscard]] std::string BuildDir();
// build/quenda, the shipped binary.
[[nodiscard]] std::string QuendaBinary();
// build/tests/support/quenda-fast: the same program with a made-up clock (quenda_fast_main.cpp).
[[nodiscard]] std::string FastQuendaBinary();
// The checkout the build came from, for tests that hold the documentation against the code:
// QUENDA_SOURCE_DIR, which CTest sets for every test.
[[nodiscard]] std::string SourceDir();
// The folder holding the sandbox's az (scripted when a test names a scenario), which tests put
// first on PATH.
[[nodiscard]] std::string FakeToolsDir();

}  // namespace quenda::testing
