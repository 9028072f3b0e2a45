#pragma once
// How a subcommand's handler ended: what its workflow ended with, success or the early end that
// Execute writes once the handler and everything it owned are gone.

#include "core/early_end.hpp"

namespace quenda {

using HandlerResult = WorkflowEnd;

}  // namespace quenda
