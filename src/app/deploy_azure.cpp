#include "app/handlers.hpp"
#include "deploy_azure/deploy_azure_workflow.hpp"

namespace quenda {

HandlerResult DeployAzureHandler(const std::vector<std::string>&) { return RunDeployAzure(); }

}  // namespace quenda
