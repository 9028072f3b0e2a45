#pragma once
// The traffic between quenda and one running child: its input fed, its output read.

#include "base/unique_fd.hpp"
#include "core/process_runner.hpp"
#include "core/running_child.hpp"

#include <string>

namespace quenda {

// Moves bytes between the parent's pipe ends (in, out, err; an invalid one is not used) and
// memory until the child has ended and its output is drained, forwarding an interrupt to the
// child's group on the way and killing the group when it does not end in time. Fills outcome's
// out, err, interrupted and watchError; the pipe ends are closed on return.
void PumpChildIo(RunningChild& child, const std::string& input, UniqueFd& in, UniqueFd& out, UniqueFd& err,
                 ProcessOutcome& outcome);

}  // namespace quenda
