#include "app/handlers.hpp"
#include "core/main_logger.hpp"

namespace quenda {

void DeployAzureHandler(const std::vector<std::string>&) {
    MainLoggerInstance().Fatal("deploy-azure is not available in this version of quenda yet");
}

}  // namespace quenda
