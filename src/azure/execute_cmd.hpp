#pragma once
// Runs one row of the az contract and judges from its error output whether it succeeded.

#include "azure/az_commands.hpp"
#include "base/error.hpp"

#include <string>

namespace quenda {

// Runs `az` with cmd (no shell, empty standard input), waits for it without a time limit and
// returns its whole standard output, untrimmed. Fails with az's error output unchanged when
// it wrote any, with "failed in executing the azure command: az ..." when a failed run wrote
// none, and with "interrupted" when quenda was interrupted meanwhile. Error output that
// mentions "deprecated" is a warning and is excused, but only for a run that exited 0: az
// prints such warnings on calls that fail too, and those must stay failures.
// Not for the sign-in row: the message of a failed start names the arguments.
[[nodiscard]] Result<std::string> ExecuteCmd(const AzArgs& cmd);

}  // namespace quenda
