#pragma once

namespace quenda {

// Runs the command tree over the process arguments and returns the exit status.
[[nodiscard]] int Execute(int argc, char** argv);

}  // namespace quenda
