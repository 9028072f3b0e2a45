#include "deploy_azure/deployment_monitor.hpp"

#include "azure/az_commands.hpp"
#include "config/config_store.hpp"
#include "core/process_runner.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using testing::Exited;
using testing::NotStarted;
using testing::ScriptedRunner;

// One operation of `az group deployment operation list` output, as az prints it.
[[nodiscard]] std::string operation(const std::string& state) {
    return "  {\n"
           "    \"id\": \"/subscriptions/s/resourceGroups/rg/deployments/d/operations/1\",\n"
           "    \"properties\": {\n"
           "      \"provisioningOperation\": \"Create\",\n"
           "      \"provisioningState\": \"" + state + "\",\n"
           "      \"statusCode\": \"OK\"\n"
           "    }\n"
           "  }";
}

[[nodiscard]] std::string operationList(const std::vector<std::string>& states) {
    std::string out = "[\n";
    for (std::size_t i = 0; i < states.size(); ++i) out += operation(states[i]) + (i + 1 < states.size() ? ",\n" : "\n");
    return out + "]\n";
}

TEST(DeploymentName, IsTheLastPathElementCutBeforeItsFirstDot) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const Case cases[] = {
        {"default template", "/app/azure_vrx_template.json", "azure_vrx_template"},
        {"no slash, no dot", "template", "template"},
        {"two dots", "dir/a.b.json", "a"},
        {"dot in a directory only", "/app.d/name", "name"},
        {"relative path", "./templates/x.json", "x"},
        {"ends in a slash", "/app/dir/", ""},
        {"hidden file", "/app/.template.json", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeploymentName(c.input), c.want);
    }
}

TEST(ProvisioningStatus, FiltersStateLinesAndTokens) {
    struct Case {
        const char* name;
        std::string input;
        int want;
    };
    const Case cases[] = {
        {"empty output", "", SucceededDeployment},
        {"empty list", "[]\n", SucceededDeployment},
        {"succeeded only", operationList({"Succeeded", "Succeeded"}), SucceededDeployment},
        {"running and succeeded", operationList({"Succeeded", "Running"}), RunningDeployment},
        {"failed beats running", operationList({"Running", "Failed", "Succeeded"}), FailedDeployment},
        {"accepted is not running", operationList({"Accepted"}), SucceededDeployment},
        {"compared byte for byte", operationList({"running", "FAILED"}), SucceededDeployment},
        {"without quotes", "\"provisioningState\": Running,\n", SucceededDeployment},
        // Without its comma the state fuses with the next state line into one token.
        {"last member fuses with the next",
         "\"provisioningState\": \"Running\"\n\"provisioningState\": \"Succeeded\",\n", SucceededDeployment},
        {"a fused pair hides both states",
         "\"provisioningState\": \"Failed\"\n\"provisioningState\": \"Running\",\n", SucceededDeployment},
        // The very last state stands alone as a token, comma or not.
        {"last state without comma", "\"provisioningState\": \"Running\"", RunningDeployment},
        {"tabs and trailing blanks", "\t\"provisioningState\":\t\"Failed\",  \t\n", FailedDeployment},
        // Only blanks and tabs separate fields, so a carriage return stays in the field.
        {"carriage return after the comma", "\"provisioningState\": \"Running\",\r\n", RunningDeployment},
        {"carriage return without comma", "\"provisioningState\": \"Running\"\r\n", SucceededDeployment},
        {"name is case-sensitive", "\"ProvisioningState\": \"Failed\",\n", SucceededDeployment},
        {"other lines are ignored", "\"status\": \"Failed\",\n\"code\": \"Running\",\n", SucceededDeployment},
        // With no blank after the colon the whole member is one field, so no token is the state.
        {"no blank after the colon", "\"provisioningState\":\"Running\",\n", SucceededDeployment},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProvisioningStatus(c.input), c.want);
    }
}

TEST(ErrorLines, KeepsLinesWithBothWordsEachEndedByALineFeed) {
    struct Case {
        const char* name;
        std::string input;
        std::string want;
    };
    const std::string detailed =
        "    \"statusMessage\": \"{\\\"error\\\":{\\\"code\\\":\\\"Conflict\\\",\\\"message\\\":\\\"taken\\\"}}\",";
    const Case cases[] = {
        {"one error line among others",
         "{\n  \"error\": {\n    \"message\": \"At least one operation failed.\",\n" + detailed + "\n}\n",
         detailed + "\n"},
        {"several, in order, the last without a line feed", "error message 1\nnothing\nmessage error 2",
         "error message 1\nmessage error 2\n"},
        {"case-sensitive", "Error Message\nERROR MESSAGE\n", ""},
        {"only one of the words", "error\nmessage\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorLines(c.input), c.want);
    }
}

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        // The classic rows, as the expected calls below spell them.
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "classic");
        ConfigStoreInstance().Set("DEPLOYMENT_TEMPLATE", "/app/azure_vrx_template.json");
        ConfigStoreInstance().Set("RESOURCE_GROUP", "rg-1");
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }

    [[nodiscard]] std::vector<std::chrono::milliseconds> Pauses() const { return pauses_.Pauses(); }

    // Every code the watcher sends, until the channel is closed.
    [[nodiscard]] static std::vector<int> ReadAll(StatusReader& reader) {
        std::vector<int> codes;
        while (std::optional<int> code = reader.Receive()) codes.push_back(*code);
        return codes;
    }

    testing::PauseRecorder pauses_;
};

TEST_F(MonitorTest, PollsWhileRunningThenReportsSuccessAndCloses) {
    ScriptedRunner runner({Exited(0, operationList({"Succeeded", "Running"})), Exited(0, operationList({"Running"}), "noise"),
                         Exited(0, operationList({"Succeeded", "Succeeded"}))});
    Result<StatusReader> reader = MonitorDeployment();
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(Pauses(), (std::vector<std::chrono::milliseconds>{10s}));

    EXPECT_EQ(reader->Receive(), RunningDeployment);
    // The name is stored before the first report; the resource group was read once, before it.
    EXPECT_EQ(ConfigStoreInstance().GetString("templateName"), "azure_vrx_template");
    ConfigStoreInstance().Set("RESOURCE_GROUP", "changed");
    EXPECT_EQ(ReadAll(*reader), (std::vector<int>{RunningDeployment, SucceededDeployment}));
    EXPECT_EQ(reader->Receive(), std::nullopt);

    const std::vector<ProcessLaunch> calls = runner.Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const ProcessLaunch& call : calls) {
        EXPECT_EQ(call.program, "az");
        EXPECT_EQ(call.args, DeploymentOperationListArgs(AzDialect::Classic, "rg-1", "azure_vrx_template"));
        EXPECT_EQ(call.out.kind, OutputTarget::Kind::Capture);
        EXPECT_EQ(call.err.kind, OutputTarget::Kind::Discard);
    }
    EXPECT_EQ(Pauses().size(), 1u) << "the watcher has no pause of its own";
}

TEST_F(MonitorTest, FailedOperationIsFinal) {
    ScriptedRunner runner({Exited(0, operationList({"Running", "Failed"}))});
    Result<StatusReader> reader = MonitorDeployment();
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(ReadAll(*reader), (std::vector<int>{FailedDeployment}));
    EXPECT_EQ(runner.Calls().size(), 1u);
}

TEST_F(MonitorTest, FailedPollIsReportedOnceThenTheChannelCloses) {
    ProcessOutcome killed = Exited(0, operationList({"Running"}));
    killed.exitCode = -1;
    killed.termSignal = 9;
    ProcessOutcome interrupted = Exited(0, operationList({"Running"}));
    interrupted.interrupted = true;
    struct Case {
        const char* name;
        ProcessOutcome outcome;
    };
    const Case cases[] = {
        {"non-zero exit, running output", Exited(1, operationList({"Running"}), "ERROR: not found")},
        {"cannot start", NotStarted("az: No such file or directory")},
        {"killed", killed},
        {"interrupted", interrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After a running poll, so the failure is seen in the middle of watching too.
        ScriptedRunner runner({Exited(0, operationList({"Running"})), c.outcome});
        Result<StatusReader> reader = MonitorDeployment();
        ASSERT_TRUE(reader.has_value());
        EXPECT_EQ(ReadAll(*reader), (std::vector<int>{RunningDeployment, CommandFailed}));
        EXPECT_EQ(reader->Receive(), std::nullopt);
        EXPECT_EQ(runner.Calls().size(), 2u);
    }
}

class ReadErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "classic");
        ConfigStoreInstance().Set("RESOURCE_GROUP", "rg-1");
        ConfigStoreInstance().Set("templateName", "azure_vrx_template");
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }
};

TEST_F(ReadErrorTest, ReturnsTheErrorLinesWhateverTheExitStatus) {
    ScriptedRunner runner({Exited(3, "{\n  \"error\": {\"code\": \"x\", \"message\": \"boom\"}\n}", "ERROR: failed")});
    Result<std::string> text = ReadError();
    ASSERT_TRUE(text.has_value()) << text.error().Text();
    EXPECT_EQ(*text, "  \"error\": {\"code\": \"x\", \"message\": \"boom\"}\n");

    const std::vector<ProcessLaunch> calls = runner.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "az");
    EXPECT_EQ(calls[0].args, DeploymentShowArgs(AzDialect::Classic, "rg-1", "azure_vrx_template"));
    EXPECT_EQ(calls[0].out.kind, OutputTarget::Kind::Capture);
    EXPECT_EQ(calls[0].err.kind, OutputTarget::Kind::Discard);
}

TEST_F(ReadErrorTest, Failures) {
    ProcessOutcome interrupted = Exited(0, "error message\n");
    interrupted.interrupted = true;
    struct Case {
        const char* name;
        ProcessOutcome outcome;
        std::string want;
    };
    const Case cases[] = {
        {"no error line", Exited(0, "{\n  \"error\": null\n}\n"), "exit status 1"},
        {"no output", Exited(1), "exit status 1"},
        {"cannot start", NotStarted("az: No such file or directory"), "az: No such file or directory"},
        {"interrupted", interrupted, "interrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({c.outcome});
        Result<std::string> text = ReadError();
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().Text(), c.want);
    }
}

}  // namespace
}  // namespace quenda
