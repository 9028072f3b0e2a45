#include "app/handlers.hpp"
#include "deploy_vrx/deploy_vrx_workflow.hpp"

namespace quenda {

HandlerResult DeployVrxHandler(const std::vector<std::string>&) { return RunDeployVrx(); }

}  // namespace quenda
