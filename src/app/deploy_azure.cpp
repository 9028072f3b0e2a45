/*
 * Runs the Azure deployment workflow and hands its error text on as a main-logger fatal failure.
 */
#include "app/handlers.hpp"
#include "deploy_azure/deploy_azure_workflow.hpp"

namespace quenda {

HandlerResult DeployAzureHandler(const std::vector<std::string>&) {
    if (auto deployed = RunDeployAzure(); !deployed) return MainFatal(deployed.error().Text());
    return {};
}

}  // namespace quenda
