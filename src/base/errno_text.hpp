#pragma once
// The text of an errno value, safe on any thread.

#include "base/error.hpp"

#include <string>
#include <string_view>

namespace quenda {

// The system's description of error ("No such file or directory"), as strerror gives it, but
// without strerror's shared buffer: the watcher and deployment threads report errors too.
[[nodiscard]] std::string ErrnoText(int error);

// "operation path: description", the one form of a failed system call on a path.
[[nodiscard]] Error SystemError(std::string_view operation, std::string_view path, int error);

}  // namespace quenda
