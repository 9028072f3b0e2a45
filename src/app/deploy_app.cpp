#include "app/handlers.hpp"
#include "core/main_logger.hpp"

namespace quenda {

void DeployAppHandler(const std::vector<std::string>&) {
    MainLoggerInstance().Fatal("deploy-app is not available in this version of quenda yet");
}

}  // namespace quenda
