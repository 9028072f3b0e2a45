#pragma once
// The codes the deployment watcher reports, one per poll, over its status channel.

namespace quenda {

inline constexpr int RunningDeployment = 1;    // an operation is running and none failed; polling goes on
inline constexpr int SucceededDeployment = 0;  // nothing running, nothing failed; final
inline constexpr int FailedDeployment = -2;    // an operation failed; final
inline constexpr int CommandFailed = -1;       // the poll itself failed; final

}  // namespace quenda
