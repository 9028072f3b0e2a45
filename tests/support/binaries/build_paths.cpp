#include "support/binaries/build_paths.hpp"

#include <cstdlib>
#include <filesystem>

namespace quenda::testing {

std::string BuildDir() {
    if (const char* dir = std::getenv("QUENDA_BUILD_DIR"); dir && *dir) return dir;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}

std::string QuendaBinary() { return BuildDir() + "/quenda"; }

std::string FastQuendaBinary() { return BuildDir() + "/tests/support/quenda-fast"; }

std::string SourceDir() {
    const char* dir = std::getenv("QUENDA_SOURCE_DIR");
    return dir != nullptr ? dir : "";
}

std::string FakeToolsDir() { return BuildDir() + "/sandbox/bin"; }

}  // namespace quenda::testing
