/*
 * Runs the VRX deployment workflow; the failure itself names its logger, and whatever is not Plain
 * ends as a main-logger fatal line.
 */
#include "app/handlers.hpp"
#include "deploy_vrx/deploy_vrx_workflow.hpp"

#include <utility>

namespace quenda {

HandlerResult DeployVrxHandler(const std::vector<std::string>&) {
    auto deployed = RunDeployVrx();
    if (deployed) return {};
    if (deployed.error().logger == DeployVrxFailure::Logger::Plain) return PlainFatal(std::move(deployed.error().message));
    return MainFatal(std::move(deployed.error().message));
}

}  // namespace quenda
