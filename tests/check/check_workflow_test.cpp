#include "check/check_workflow.hpp"

#include "config/config_store.hpp"
#include "core/child_deadline.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/output/captured_stream.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace check_workflow_test {
namespace {

using namespace std::chrono_literals;
using testing::Exited;

// Every call of check is bounded; one the bound ended ends the run with a line naming it (not
// its arguments: for the user's look-up, the user's name), and no checklist, whose line would
// blame a setting.
TEST(CheckWorkflow, EveryCallIsBoundedAndOneThatDoesNotAnswerEndsTheRun) {
    struct Case {
        std::string name;
        testing::ScriptedRunner::Match hangs;
        std::string wantLine;
    };
    auto program = [](std::string name, std::string first) -> testing::ScriptedRunner::Match {
        return [name, first](const ProcessLaunch& launch) {
            return launch.program == name && !launch.args.empty() && launch.args[0] == first;
        };
    };
    const Case cases[] = {
        {"az version", program("az", "version"), "az version did not answer within 2 minutes"},
        {"the sign-in's look", testing::ArgsStartWith({"account", "show"}),
         "az account show did not answer within 2 minutes"},
        {"the administrator's look-up", testing::ArgsStartWith({"ad", "user", "show"}),
         "az ad user show did not answer within 2 minutes"},
        {"openssl", program("openssl", "pkcs12"), "openssl pkcs12 did not answer within 2 minutes"},
        {"the look at the account's directory roles", testing::ArgsStartWith({"rest", "--method", "get"}),
         "az rest did not answer within 2 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStoreInstance().resetForTest();
        ConfigStore& config = ConfigStoreInstance();
        config.Set("CHECK_OUTPUT", std::string("text"));
        config.Set("AZ_CLI_DIALECT", std::string("graph"));
        config.Set("AZURE_LOGIN_MODE", std::string("session"));
        config.Set("AZURE_ADMIN_LOGIN_NAME", std::string("private.admin@example.org"));
        config.Set("APP_NAME", std::string("VRX App"));
        config.Set("PFX_CERTIFICATE_BASE64", std::string("YnVuZGxl"));
        testing::FakeClock clock;
        testing::ScriptedRunner runner;
        runner.AnswerWhen(c.hangs, testing::TimedOut(), 1);
        runner.AnswerWhen(program("az", "version"), Exited(0, R"({"azure-cli": "2.53.0"})"));
        runner.AnswerWhen(testing::ArgsStartWith({"account", "show"}), Exited(0, R"({"tenantId": "t-1", "name": "Pay"})"));
        runner.AnswerWhen([](const ProcessLaunch&) { return true; }, Exited(0, ""));

        testing::CapturedStream out(STDOUT_FILENO);
        const WorkflowEnd ended = RunCheck();
        const std::string printed = out.Restore();

        ASSERT_FALSE(ended.has_value());
        EXPECT_EQ(ended.error().logger, EarlyEnd::Logger::Plain);
        EXPECT_EQ(ended.error().message, c.wantLine);
        EXPECT_EQ(printed, "");
        for (const ProcessLaunch& call : runner.Calls()) {
            ASSERT_NE(call.deadline, nullptr) << CallName(call);
            EXPECT_EQ(call.deadline->Left(), 2min) << CallName(call);
        }
    }
    ConfigStoreInstance().resetForTest();
}

}  // namespace
}  // namespace check_workflow_test
}  // namespace quenda
