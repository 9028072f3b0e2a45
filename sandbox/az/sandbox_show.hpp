#pragma once
// `az sandbox show`: what the sandbox holds, for a person (the demo's last look) rather than for
// quenda: the tenant, and the simulated management server's entries and Graph jobs when the
// server's file is in the same directory. Neither simulator keeps a secret, so none can show.

#include "az/call.hpp"

#include <string>

namespace quenda::sandbox {

[[nodiscard]] int SandboxShow(Call& call, const std::string& dir);

}  // namespace quenda::sandbox
