#include "app/handlers.hpp"
#include "deploy_app/deploy_app_workflow.hpp"

namespace quenda {

HandlerResult DeployAppHandler(const std::vector<std::string>&) { return RunDeployApp(); }

}  // namespace quenda
