// The deploy-azure handler as the command tree runs it: after initConfig, with the
// configuration file watched while the workflow's threads run.

#include "app/handlers.hpp"
#include "app/init_config.hpp"
#include "azure/azure_cli.hpp"
#include "base/file_text.hpp"
#include "base/unique_fd.hpp"
#include "config/config_store.hpp"
#include "core/main_logger.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/checks/log_lines.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/settings/watcher_steps.hpp"

#include <fcntl.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quenda {
namespace {

using testing::Exited;
using testing::ScriptedRunner;
using Args = std::vector<std::string>;

const Args Poll = {"group", "deployment", "operation", "list"};

const std::string RunningOperations = "[\n  {\n    \"provisioningState\": \"Running\",\n    \"x\": 1\n  }\n]\n";
const std::string DoneOperations = "[\n  {\n    \"provisioningState\": \"Succeeded\",\n    \"x\": 1\n  }\n]\n";

class DeployAzureHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", home.Path().c_str(), 1);
        ::unsetenv("LOGGER_JSON_FORMAT");
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        configFile = home.Path() / "deployment.json";
        writeConfig(false);
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        MainLoggerInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        ::setenv("HOME", oldHome.c_str(), 1);
    }

    void writeConfig(bool json) {
        const std::string config = testing::ConfigJsonText(
            testing::SampleConfig({{"PARAMETERS_PATH", parameters.Path().string()}, {"LOGGER_JSON_FORMAT", json}}));
        // Renamed into place, so the watcher never reads a half-written file.
        const std::filesystem::path next = configFile.string() + ".next";
        std::ofstream(next, std::ios::trunc) << config;
        std::filesystem::rename(next, configFile);
    }

    // Rewrites the file, lets its quiet moment pass, and waits until the watcher has reloaded
    // it and set the log format.
    void switchFormat(bool json) {
        writeConfig(json);
        EXPECT_TRUE(clock.WaitForPendingAlarms(1));
        clock.Advance(std::chrono::milliseconds(100));
        EXPECT_TRUE(steps.WaitUntil([json] { return ConfigStoreInstance().GetBool("LOGGER_JSON_FORMAT") == json; }));
    }

    testing::TempDir home;
    testing::TempDir parameters;
    testing::TempDir logs;
    std::filesystem::path configFile;
    std::string oldHome;
    testing::WatcherSteps steps;
    testing::PauseRecorder pauses;
    testing::FakeClock clock;
};

TEST_F(DeployAzureHandlerTest, TheLogFormatFollowsTheFileWhileTheWorkflowRuns) {
    initConfig("");
    ASSERT_TRUE(ConfigStoreInstance().IsWatching());
    UniqueFd log(::open((logs.Path() / "log.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(log.valid());
    MainLoggerInstance().SetOutput(log.get());

    ScriptedRunner runner;
    runner.AnswerWhen({"login"}, Exited(0, "[]\n"));
    runner.AnswerWhen({"group", "list"}, Exited(0, "rg-vrx\n"));
    // On the main thread, while az starts the deployment: JSON from here on.
    runner.AnswerWhen(testing::ArgsStartWith({"group", "deployment", "create"}),
                      ScriptedRunner::Respond([this](const ProcessLaunch&) {
                          switchFormat(true);
                          return Exited(0);
                      }));
    // On the watcher's thread, while the main thread waits for its report: text again from the
    // second poll on. Every poll reads the store while the file is being reloaded.
    std::atomic<int> polls = 0;
    runner.AnswerWhen(testing::ArgsStartWith(Poll), ScriptedRunner::Respond([&](const ProcessLaunch&) {
                          const int poll = ++polls;
                          if (poll == 2) switchFormat(false);
                          return Exited(0, poll < 3 ? RunningOperations : DoneOperations);
                      }));
    runner.AnswerWhen({"ad", "user", "list"}, Exited(1, "", "ERROR: no such user\n"));
    runner.AnswerWhen({"logout"}, Exited(0));

    ::testing::internal::CaptureStderr();
    HandlerResult result = DeployAzureHandler({});
    const std::string display = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // Then the plain logger's hint, on a line of its own.
    EXPECT_NE(display.find("100.00%\n"), std::string::npos) << display;
    EXPECT_EQ(polls.load(), 3);

    const std::vector<std::string> lines =
        testing::LinesWithoutTimes(ReadFileText((logs.Path() / "log.txt").string()).value_or("?"));
    ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
    for (int i = 0; i < 3; ++i) {
        nlohmann::json line = nlohmann::json::parse(lines[i], nullptr, false);
        ASSERT_TRUE(line.is_object()) << lines[i];
        EXPECT_EQ(line.value("level", ""), "info");
    }
    EXPECT_EQ(nlohmann::json::parse(lines[0]).value("msg", ""), "Preparing for deployment...");
    EXPECT_EQ(nlohmann::json::parse(lines[2]).value("msg", ""), "Starting Deployment Monitoring...");
    EXPECT_EQ(lines[3], "level=info msg=\"The Template Deployment process is finished.\"");
    EXPECT_TRUE(lines[4].starts_with("level=info msg=\"The Deployment for azure AD DS(aadds.example.org)")) << lines[4];
    EXPECT_EQ(lines[5], testing::ErrorLine("ERROR: no such user\n"));
}

TEST_F(DeployAzureHandlerTest, AFailureIsOneMainLoggerFatalLine) {
    initConfig("");
    ScriptedRunner runner;
    runner.AnswerWhen({"login"}, Exited(0, "[]\n"));
    runner.AnswerWhen({"group", "list"}, Exited(1, "", "ERROR: expired\n"));
    HandlerResult result = DeployAzureHandler({});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().logger, EarlyEnd::Logger::Main);
    EXPECT_EQ(result.error().message, "failed in reading all exists resource groups: ERROR: expired\n");
    EXPECT_EQ(result.error().exitStatus, 1);
}

}  // namespace
}  // namespace quenda
