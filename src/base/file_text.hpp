#pragma once
// Reading a whole file as bytes.

#include "base/error.hpp"

#include <string>

namespace quenda {

// The file's whole content. Errors read "open <path>: <cause>" or "read <path>: <cause>".
[[nodiscard]] Result<std::string> ReadFileText(const std::string& path);

}  // namespace quenda
