#pragma once
// The stateful mode of the sandbox's `az`: a simulated tenant kept in the directory named by
// QUENDA_SANDBOX_DIR, answering the rows quenda runs in the shapes the real tool prints. This
// file reads one call: finds its command (command_table.hpp), checks its flags as the dialect's
// releases would, opens the tenant, runs the command's handler and saves what it changed.
// sandbox_settings.hpp lists the environment that steers it.
//
// `az sandbox rows` lists the row names QUENDA_SANDBOX_FAIL takes; `az sandbox show` prints
// what the sandbox holds (sandbox_show.hpp).

#include <string>
#include <vector>

namespace quenda::sandbox {

[[nodiscard]] int RunStatefulAz(const std::vector<std::string>& args);

}  // namespace quenda::sandbox
