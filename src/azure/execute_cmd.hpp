#pragma once
// Runs one row of the az contract and judges from its error output whether it succeeded.

#include "azure/az_commands.hpp"
#include "base/error.hpp"
#include "core/child_deadline.hpp"

#include <string>

namespace quenda {

struct ProcessOutcome;

// Runs `az` with cmd (no shell, empty standard input), waits for it without a time limit and
// returns its whole standard output, untrimmed. Fails with az's error output unchanged when
// it wrote any, with "failed in executing the azure command: az ..." when a failed run wrote
// none, and with "interrupted" when quenda was interrupted meanwhile. Error output that
// mentions "deprecated" is a warning and is excused, but only for a run that exited 0: az
// prints such warnings on calls that fail too, and those must stay failures. The graph
// dialect also excuses "WARNING:" lines of a run that exited 0 (see UnexcusedErrorOutput).
// Not for the sign-in row: the message of a failed start names the arguments.
[[nodiscard]] Result<std::string> ExecuteCmd(const AzArgs& cmd);
// The same, with input as az's whole standard input: for a row whose body holds a secret, which
// must stay out of the argument list. The error never holds the input; it is az's own text, or
// names the row's arguments only.
[[nodiscard]] Result<std::string> ExecuteCmd(const AzArgs& cmd, std::string input);
// The same, with az ended at the deadline: the run then fails with "<az and its command> did not
// answer within <length>", and the deadline notes the call. A standard output past
// MaxOutputBytes ends every run, bounded or not, with "<az and its command>: standard output
// larger than N bytes". Neither text names the row's arguments.
[[nodiscard]] Result<std::string> ExecuteCmdWithin(const AzArgs& cmd, const ChildDeadline& deadline,
                                                   std::string input = {});

// What of a finished run's error output counts against it. Current releases write
// "WARNING:" lines on calls that worked (the sign-in among them), so in the graph dialect
// those lines of a run that exited 0 are dropped; everything else is kept as it came.
[[nodiscard]] std::string UnexcusedErrorOutput(const ProcessOutcome& outcome, AzDialect dialect);

// For a classic row that failed as only current releases make it fail (arguments it no longer
// knows, or nothing but "WARNING:" lines from a run that worked), says on standard error that
// the graph dialect is the one to use. The fatal line that follows is the caller's.
void SuggestGraphDialect(const ProcessOutcome& outcome, AzDialect dialect);

}  // namespace quenda
