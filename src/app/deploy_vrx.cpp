#include "app/handlers.hpp"
#include "core/main_logger.hpp"

namespace quenda {

void DeployVrxHandler(const std::vector<std::string>&) {
    MainLoggerInstance().Fatal("deploy-vrx is not available in this version of quenda yet");
}

}  // namespace quenda
