#include "app/command_tree.hpp"

#include "config/config_keys.hpp"
#include "core/child_environment.hpp"
#include "support/fixtures/process/scoped_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quenda {
namespace {

TEST(CommandTree, ExecuteKeepsEverySecretKeyFromChildren) {
    std::vector<std::unique_ptr<testing::ScopedEnv>> secrets;
    // Under each name the store reads them by: VRX.KEY and the shell's VRX_KEY alike.
    for (std::string_view name : SecretVariableNames()) {
        secrets.push_back(std::make_unique<testing::ScopedEnv>(std::string(name), "hunter2"));
    }
    testing::ScopedEnv other("AZURE_ADMIN_LOGIN_NAME", "admin@example.com");
    char program[] = "quenda";
    char help[] = "--help";
    char* argv[] = {program, help, nullptr};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Execute(2, argv), 0);
    (void)::testing::internal::GetCapturedStdout();

    std::vector<char*> environment = ChildEnvironment();
    WithholdFromChildren({});
    std::vector<std::string> seen(environment.begin(), environment.end() - 1);
    for (const std::string& variable : seen) EXPECT_EQ(variable.find("hunter2"), std::string::npos) << variable;
    EXPECT_NE(std::ranges::find(seen, "AZURE_ADMIN_LOGIN_NAME=admin@example.com"), seen.end());
}

}  // namespace
}  // namespace quenda
