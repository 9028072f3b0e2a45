#pragma once
// The working files a run of quenda makes and must remove before it ends.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace quenda::testing {

// Every file directly in the given folders whose name starts as one of quenda's working files
// does (parameters_, azure_vrx_, private_, public_, cert_, base64_).
[[nodiscard]] std::vector<std::string> RunFilesLeftIn(std::initializer_list<std::filesystem::path> folders);

}  // namespace quenda::testing
