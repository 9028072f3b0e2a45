#pragma once
// The traffic between quenda and one running child: its input fed, its output read.

#include "base/unique_fd.hpp"
#include "core/process_runner.hpp"
#include "core/running_child.hpp"

namespace quenda {

// Moves bytes between the parent's pipe ends (in, out, err; an invalid one is not used) and
// memory until the child has ended and its output is drained. The child is ended (SIGTERM or
// the interrupt's signal to its group, SIGKILL when it does not end within InterruptGrace) on an
// interrupt, at the launch's deadline, and once its standard output passes the launch's cap.
// Feeds the launch's input; fills outcome's out, err, interrupted, timedOut, outputTooLarge and
// watchError; the pipe ends are closed on return.
void PumpChildIo(RunningChild& child, const ProcessLaunch& launch, UniqueFd& in, UniqueFd& out, UniqueFd& err,
                 ProcessOutcome& outcome);

}  // namespace quenda
