#pragma once
// The stateful mode of the sandbox's `az`: a simulated tenant kept in the directory named by
// QUENDA_SANDBOX_DIR, answering the rows quenda runs in the shapes the real tool prints.
//
// Environment:
//   QUENDA_SANDBOX_DIR            the directory holding the tenant (required)
//   QUENDA_SANDBOX_DIALECT        both (default), classic or graph: which argument forms are
//                                 accepted; classic and graph refuse the other's forms as the
//                                 real releases do (exit 2, "unrecognized arguments"), and graph
//                                 writes WARNING lines on standard error as current releases do
//   QUENDA_SANDBOX_FAIL           comma-separated row names that fail on demand (exit 1 and an
//                                 ERROR line); `az sandbox rows` lists the names
//   QUENDA_SANDBOX_PASSWORD       when set, the only password `az login` accepts
//   QUENDA_SANDBOX_RUNNING_POLLS  how many operation lists report a new deployment Running
//                                 before it ends (default 3)
//   QUENDA_SANDBOX_DEPLOYMENT     "fail" makes new deployments end Failed instead of Succeeded
//   QUENDA_SANDBOX_LDAPS_ADDRESS  the managed domain's external secure-LDAP address
//                                 (default 20.50.0.4)
//
// `az sandbox show` prints what the tenant holds, with the simulated management server's
// entries when its state file (vrx.json) is in the same directory.

#include <string>
#include <vector>

namespace quenda::sandbox {

[[nodiscard]] int RunStatefulAz(const std::vector<std::string>& args);

}  // namespace quenda::sandbox
