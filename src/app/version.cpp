#include "app/version.hpp"

#include "base/errno_text.hpp"
#include "core/std_streams.hpp"

#include <unistd.h>

// Generated at each build; see src/app/CMakeLists.txt.
#include "quenda_build_commit.hpp"

#include <string_view>

namespace quenda {

std::string VersionText() {
    std::string text = "quenda version " QUENDA_VERSION;
    if (constexpr std::string_view commit = QUENDA_BUILD_COMMIT; !commit.empty()) {
        text += " (commit ";
        text += commit;
        text += ")";
    }
    return text + "\n";
}

int WriteVersion() {
    if (int error = WriteAll(STDOUT_FILENO, VersionText()); error != 0) {
        WriteStderr("Failed to write to standard output, " + ErrnoText(error) + "\n");
        return 1;
    }
    return 0;
}

}  // namespace quenda
