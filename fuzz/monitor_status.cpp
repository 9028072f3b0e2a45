// The deployment monitor's reading of provisioningState out of `az ... operation list` output.

#include "fuzz_target.hpp"

#include "deploy_azure/deployment_monitor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int code = quenda::ProvisioningStatus(quenda::fuzz::AsText(data, size));
    quenda::fuzz::Require(
        code == quenda::FailedDeployment || code == quenda::RunningDeployment || code == quenda::SucceededDeployment,
        "one poll gives failed, running or succeeded");
    return 0;
}
