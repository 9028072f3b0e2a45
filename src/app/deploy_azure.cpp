#include "app/handlers.hpp"

namespace quenda {

HandlerResult DeployAzureHandler(const std::vector<std::string>&) {
    return MainFatal("deploy-azure is not available in this version of quenda yet");
}

}  // namespace quenda
