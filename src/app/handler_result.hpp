#pragma once
// How a subcommand's handler ended: success, or the early end that Execute writes once the
// handler and everything it owned are gone.

#include "core/early_end.hpp"

#include <expected>

namespace quenda {

using HandlerResult = std::expected<void, EarlyEnd>;

}  // namespace quenda
