// The sandbox's `az`: scripted when a test names a scenario (FAKE_AZ_SCENARIO), otherwise a
// stateful simulated tenant (QUENDA_SANDBOX_DIR). One program, so the black-box tests and
// the demo run the same stand-in.

#include "az/scripted_az.hpp"
#include "az/stateful_az.hpp"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    if (std::getenv("FAKE_AZ_SCENARIO") != nullptr) return quenda::sandbox::RunScriptedAz(argc, argv);
    if (std::getenv("QUENDA_SANDBOX_DIR") != nullptr) {
        return quenda::sandbox::RunStatefulAz(std::vector<std::string>(argv + 1, argv + argc));
    }
    // The scripted mode's own message, which tests of a misconfigured run expect.
    std::cerr << "fake az: FAKE_AZ_SCENARIO and FAKE_AZ_LOG must both be set"
                 " (or QUENDA_SANDBOX_DIR for the stateful sandbox)\n";
    return 97;
}
