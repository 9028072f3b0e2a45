#include "deploy_app/deploy_app_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/settings/sample_config.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

using testing::Exited;
using testing::ScriptedRunner;
using Args = std::vector<std::string>;

// Without the sample's final slash: the address goes into the row exactly as it is set.
const std::string AppUrl = "https://203.0.113.7";

class DeployAppWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        testing::SetConfigValues(ConfigStoreInstance(), testing::SampleConfig({{"app.url", AppUrl}}));
        AzureCLIInstance().IsLogin = false;
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().IsLogin = false;
    }
    testing::PauseRecorder pauses;
};

// Sign-in, the application's creation, then the service principal's four rows.
const std::vector<ProcessOutcome> WholeRun = {Exited(0), Exited(0, "{}\n"), Exited(0, "app-1\n"), Exited(0, "{}\n"),
                                              Exited(0, "sp-1\n"), Exited(0)};

TEST_F(DeployAppWorkflowTest, SignsInOnlyWhenNotSignedInThenRegistersTheAppAndItsPrincipal) {
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "already signed in" : "not signed in");
        AzureCLIInstance().IsLogin = signedIn;
        ScriptedRunner runner({WholeRun.begin() + (signedIn ? 1 : 0), WholeRun.end()});
        ASSERT_TRUE(RunDeployApp().has_value());
        auto args = runner.Args();
        ASSERT_EQ(args.size(), signedIn ? 5u : 6u);
        EXPECT_EQ(args.front().front(), signedIn ? "ad" : "login");
        EXPECT_EQ(args[signedIn ? 0 : 1], testing::ClassicAppCreateRow(testing::SampleValue("APP_NAME"), AppUrl));
        EXPECT_EQ(args.back().front(), "ad");
        EXPECT_TRUE(AzureCLIInstance().IsLogin);
        EXPECT_EQ(runner.AnswersLeft(), 0u);
    }
}

TEST_F(DeployAppWorkflowTest, AFailedStepEndsTheRunWithAzsMessage) {
    for (std::size_t failing = 0; failing < WholeRun.size(); ++failing) {
        SCOPED_TRACE("failing row " + std::to_string(failing + 1));
        AzureCLIInstance().IsLogin = false;
        std::deque<ProcessOutcome> answers(WholeRun.begin(), WholeRun.begin() + failing);
        answers.push_back(Exited(1, "", "ERROR: row failed\n"));
        ScriptedRunner runner(answers);
        auto got = RunDeployApp();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().logger, EarlyEnd::Logger::Main);
        EXPECT_NE(got.error().message.find("row failed"), std::string::npos) << got.error().message;
        EXPECT_EQ(runner.Calls().size(), failing + 1) << "nothing runs after the failed row";
    }
}

}  // namespace
}  // namespace quenda
