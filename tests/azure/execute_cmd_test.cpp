#include "azure/execute_cmd.hpp"

#include "support/scripted_runner.hpp"
#include "support/fake_az.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quenda {
namespace {

using testing::Exited;
using testing::NotStarted;
using testing::ScriptedRunner;

const AzArgs Row = GroupCreateArgs("VRX Admins", "VRX.Admins");
const std::string RowLine = "az ad group create --display-name VRX Admins --mail-nickname VRX.Admins";

TEST(ExecuteCmd, ClassifiesByErrorOutputAndOutcome) {
    const std::string warning = "WARNING: This command is deprecated and will be removed.\n";
    struct Case {
        std::string name;
        ProcessOutcome input;
        std::optional<std::string> wantOutput;  // set: success with this output
        std::string wantError;                  // otherwise: failure with this message
    };
    const Case cases[] = {
        {"clean success keeps line breaks", Exited(0, "id-1\nid-2\n"), "id-1\nid-2\n", ""},
        {"clean success with nothing printed", Exited(0), "", ""},
        {"error output fails even with exit 0", Exited(0, "out", "  something odd\n"), std::nullopt,
         "  something odd\n"},
        {"error output of a failed run is the message unchanged", Exited(1, "", "ERROR: not found\n"), std::nullopt,
         "ERROR: not found\n"},
        {"deprecation warning with exit 0 is excused", Exited(0, "{\"a\":1}\n", warning), "{\"a\":1}\n", ""},
        // A warning must not hide a real failure: az prints it on failing calls too.
        {"deprecation warning with a failed run fails", Exited(2, "", warning + "ERROR: quota\n"), std::nullopt,
         warning + "ERROR: quota\n"},
        {"deprecation warning alone with a failed run fails", Exited(1, "partial", warning), std::nullopt, warning},
        // Only the lower-case word is az's warning.
        {"capital Deprecated is not excused", Exited(0, "out", "Deprecated option\n"), std::nullopt,
         "Deprecated option\n"},
        {"failed run without error output", Exited(3, "ignored"), std::nullopt,
         "failed in executing the azure command: " + RowLine},
        {"killed by a signal without error output",
         [] {
             ProcessOutcome o = Exited(-1);
             o.termSignal = 9;
             return o;
         }(),
         std::nullopt, "failed in executing the azure command: " + RowLine},
        {"tool that cannot be started", NotStarted("cannot run \"az\": No such file or directory"), std::nullopt,
         "failed in executing the azure command: " + RowLine},
        {"interrupted run",
         [] {
             ProcessOutcome o = Exited(0, "out", "");
             o.interrupted = true;
             return o;
         }(),
         std::nullopt, "interrupted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner runner({c.input});
        Result<std::string> got = ExecuteCmd(Row);
        ASSERT_EQ(runner.Calls().size(), 1u);
        if (c.wantOutput) {
            ASSERT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_EQ(*got, *c.wantOutput);
        } else {
            ASSERT_FALSE(got.has_value()) << "output: " << *got;
            EXPECT_EQ(got.error().Text(), c.wantError);
        }
    }
}

TEST(ExecuteCmd, RunsAzWithTheRowCapturedAndNoInput) {
    ScriptedRunner runner({Exited(0)});
    ASSERT_TRUE(ExecuteCmd(Row).has_value());
    ASSERT_EQ(runner.Calls().size(), 1u);
    const ProcessLaunch launch = runner.Calls()[0];
    EXPECT_EQ(launch.program, "az");
    EXPECT_EQ(launch.args, Row);
    EXPECT_EQ(launch.input, "");
    EXPECT_EQ(launch.out.kind, OutputTarget::Kind::Capture);
    EXPECT_EQ(launch.err.kind, OutputTarget::Kind::Capture);
}

TEST(ExecuteCmd, MissingToolNamesTheCommandLine) {
    testing::TempDir empty;
    testing::ScopedEnv path("PATH", empty.Path().string());
    Result<std::string> got = ExecuteCmd(Row);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "failed in executing the azure command: " + RowLine);
}

TEST(ExecuteCmd, RealRunCapturesOutputExactlyAndFeedsNoInput) {
    testing::FakeAzScenario scenario({{Row, "a\n\tb \n", "", 0}});
    testing::ScopedFakeAz fake(scenario);
    Result<std::string> got = ExecuteCmd(Row);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, "a\n\tb \n");

    // A call the scenario does not hold: the fake's complaint is the message, unchanged.
    Result<std::string> beyond = ExecuteCmd(Row);
    ASSERT_FALSE(beyond.has_value());
    EXPECT_EQ(beyond.error().Text(), "fake az: unexpected call 2 beyond the scenario: " + RowLine + "\n");

    auto calls = scenario.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, Row);
    EXPECT_EQ(calls[0].input, "");
}

}  // namespace
}  // namespace quenda
