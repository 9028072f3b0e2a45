#include "app/handlers.hpp"

namespace quenda {

HandlerResult DeployVrxHandler(const std::vector<std::string>&) {
    return MainFatal("deploy-vrx is not available in this version of quenda yet");
}

}  // namespace quenda
