#pragma once
// The scripted mode of the sandbox's `az`: exact-argument scenarios for black-box tests
// (scripted_az.cpp says how a scenario is written).

namespace quenda::sandbox {

// Answers one call from the scenario named by FAKE_AZ_SCENARIO and logs it to FAKE_AZ_LOG;
// returns the exit status.
[[nodiscard]] int RunScriptedAz(int argc, char** argv);

}  // namespace quenda::sandbox
