#pragma once

#include "base/error.hpp"

#include <string>

namespace quenda {

// HOME when it is set and not empty, else the current user's entry in the user database.
[[nodiscard]] Result<std::string> HomeDirectory();

}  // namespace quenda
