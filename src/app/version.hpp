#pragma once
// Which quenda this is: the version its package carries and, when the build knew it, the git
// commit it was built from, so that a bug report can name the build.

#include <string>

namespace quenda {

// "quenda version 0.1.0 (commit 0123456789ab)" and a line feed; without the commit when the
// build was made outside a git checkout, with "-modified" after it when tracked files differed.
[[nodiscard]] std::string VersionText();

// Writes VersionText on standard output: 0, or 1 after a line on standard error when it cannot.
[[nodiscard]] int WriteVersion();

}  // namespace quenda
