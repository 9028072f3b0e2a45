#include "azure/az_launch.hpp"

namespace quenda {

ProcessLaunch AzLaunch(AzArgs args) {
    ProcessLaunch launch;
    launch.program = AzProgram;
    launch.args = std::move(args);
    launch.environment = {AzOutputSetting};
    return launch;
}

}  // namespace quenda
