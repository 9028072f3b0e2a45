#include "azure/execute_cmd.hpp"

#include "azure/az_settings.hpp"
#include "azure/azure_cli.hpp"
#include "base/file_text.hpp"
#include "base/unique_fd.hpp"
#include "config/config_store.hpp"
#include "core/main_logger.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fakes/fake_az.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>

namespace quenda {
namespace {

using testing::Exited;
using testing::NotStarted;
using testing::ScriptedRunner;

const AzArgs Row = GroupCreateArgs("VRX Admins", "VRX.Admins");
const std::string RowLine = "az ad group create --display-name VRX Admins --mail-nickname VRX.Admins";

// The dialect and the plain logger's output in a file, for one test.
class DialectScope {
public:
    explicit DialectScope(const std::string& dialect) {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        ConfigStoreInstance().Set(AzDialectKey, dialect);
        log_ = UniqueFd(::open((dir_.Path() / "plain.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        PlainLoggerInstance().SetOutput(log_.get());
    }
    ~DialectScope() {
        PlainLoggerInstance().resetForTest();
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
    }
    DialectScope(const DialectScope&) = delete;
    DialectScope& operator=(const DialectScope&) = delete;

    [[nodiscard]] std::string PlainLog() const { return ReadFileText(dir_.Path() / "plain.log").value_or("?"); }

private:
    testing::TempDir dir_;
    UniqueFd log_;
};

TEST(ExecuteCmd, ClassifiesByErrorOutputAndOutcome) {
    DialectScope scope("classic");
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
        // Whatever az said on standard error, the output was cut short: that is the failure.
        {"standard output past the cap",
         [] {
             ProcessOutcome o = testing::OutputTooLarge(100);
             o.err = "ERROR: unrelated\n";
             return o;
         }(),
         std::nullopt, "az ad group create: standard output larger than 100 bytes"},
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
    DialectScope scope("classic");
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

// Bounded rows carry the deadline to the runner, each call its own; one the deadline ended is
// named without its arguments (here a user's name), and the deadline keeps the first such call.
TEST(ExecuteCmd, WithinADeadlineACallThatDoesNotAnswerIsNamedWithoutItsArguments) {
    DialectScope scope("classic");
    using namespace std::chrono_literals;
    testing::FakeClock clock;
    ScriptedRunner runner({testing::TimedOut("{\"partial"), Exited(0, "fine"), Exited(0, "unbounded")});
    const ChildDeadline bound = ChildDeadline::PerCall(2min);

    Result<std::string> hung = ExecuteCmdWithin(UserShowArgs("secret.admin@example.org"), bound);
    Result<std::string> answered = ExecuteCmdWithin(Row, bound);
    Result<std::string> unbounded = ExecuteCmd(Row);

    ASSERT_FALSE(hung.has_value());
    EXPECT_EQ(hung.error().Text(), "az ad user show did not answer within 2 minutes");
    EXPECT_EQ(bound.FirstUnanswered(), "az ad user show");
    ASSERT_TRUE(answered.has_value());
    ASSERT_TRUE(unbounded.has_value());
    const std::vector<ProcessLaunch> calls = runner.Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_NE(calls[i].deadline, nullptr) << i;
        EXPECT_EQ(calls[i].deadline->Left(), 2min) << i;
    }
    EXPECT_NE(calls[0].deadline, calls[1].deadline) << "each call gets its own two minutes";
    EXPECT_EQ(calls[2].deadline, nullptr);
}

// Auto's az version is a call of the row's own: within its bound, and named when it hangs; one
// that hung is asked again by the next row rather than taken for an answer.
TEST(ExecuteCmd, AutoAsksTheReleaseWithinTheRowsBound) {
    DialectScope scope("auto");
    using namespace std::chrono_literals;
    testing::FakeClock clock;
    ScriptedRunner runner({testing::TimedOut(""), Exited(0, R"({"azure-cli": "2.45.0"})"), Exited(0, "fine")});
    const ChildDeadline bound = ChildDeadline::PerCall(2min);

    Result<std::string> hung = ExecuteCmdWithin(Row, bound);
    ASSERT_FALSE(hung.has_value());
    EXPECT_EQ(hung.error().Text(), "az version did not answer within 2 minutes");
    EXPECT_EQ(bound.FirstUnanswered(), "az version");
    Result<std::string> answered = ExecuteCmdWithin(Row, bound);
    ASSERT_TRUE(answered.has_value()) << answered.error().Text();

    EXPECT_EQ(runner.Args(), (std::vector<AzArgs>{testing::VersionRow(), testing::VersionRow(), Row}));
    for (const ProcessLaunch& call : runner.Calls()) EXPECT_NE(call.deadline, nullptr);
}

TEST(ExecuteCmd, MissingToolNamesTheCommandLine) {
    DialectScope scope("classic");
    testing::TempDir empty;
    testing::ScopedEnv path("PATH", empty.Path().string());
    Result<std::string> got = ExecuteCmd(Row);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "failed in executing the azure command: " + RowLine);
}

TEST(ExecuteCmd, RealRunCapturesOutputExactlyAndFeedsNoInput) {
    DialectScope scope("classic");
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

TEST(ExecuteCmd, GivenInputIsAzsWholeStandardInputAndStaysOutOfErrors) {
    DialectScope scope("classic");
    const std::string secret = R"({"password":"s3cret"})";
    testing::FakeAzScenario scenario({{Row, "done\n", "", 0}});
    testing::ScopedFakeAz fake(scenario);
    Result<std::string> got = ExecuteCmd(Row, secret);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(*got, "done\n");
    auto calls = scenario.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, Row);
    EXPECT_EQ(calls[0].input, secret);

    // Judged as every run is; a failure without error output names the arguments alone.
    for (const ProcessOutcome& outcome : {Exited(1), Exited(0, "", "ERROR: Bad Request\n")}) {
        ScriptedRunner runner({outcome});
        Result<std::string> failed = ExecuteCmd(Row, secret);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().Text().find("s3cret"), std::string::npos) << failed.error().Text();
        EXPECT_EQ(failed.error().Text(), outcome.err.empty() ? "failed in executing the azure command: " + RowLine : outcome.err);
        ASSERT_EQ(runner.Calls().size(), 1u);
        EXPECT_EQ(runner.Calls()[0].input, secret);
    }
}

TEST(ExecuteCmd, GraphDialectExcusesWarningLinesOnlyOfARunThatWorked) {
    const std::string warning = "WARNING: The command requires the extension x.\n";
    struct Case {
        std::string name;
        ProcessOutcome input;
        std::optional<std::string> wantOutput;  // set: success with this output
    };
    const Case cases[] = {
        {"warning lines with exit 0", Exited(0, "id-1\n", warning + "WARNING: another\n"), "id-1\n"},
        {"warning without a final line feed", Exited(0, "id-1\n", "WARNING: last"), "id-1\n"},
        {"warning and a deprecation notice", Exited(0, "id-1\n", warning + "this is deprecated\n"), "id-1\n"},
        {"warning and other text", Exited(0, "id-1\n", warning + "ERROR: odd\n"), std::nullopt},
        {"warning of a failed run", Exited(1, "", warning), std::nullopt},
        {"warning not at the start of a line", Exited(0, "id-1\n", "note WARNING: x\n"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialectScope scope("graph");
        ScriptedRunner runner({c.input});
        Result<std::string> got = ExecuteCmd(Row);
        if (c.wantOutput) {
            ASSERT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_EQ(*got, *c.wantOutput);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().Text(), c.input.err);  // the whole text, warnings included
        }
        // The classic dialect excuses no such warning.
        ConfigStoreInstance().Set(AzDialectKey, "classic");
        ScriptedRunner classic({c.input});
        if (c.input.err.find("deprecated") == std::string::npos) {
            EXPECT_FALSE(ExecuteCmd(Row).has_value());
        }
    }
}

TEST(ExecuteCmd, UnknownDialectFailsBeforeRunningAnything) {
    DialectScope scope("Graph");
    ScriptedRunner runner;
    Result<std::string> got = ExecuteCmd(Row);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(),
              "the AZ_CLI_DIALECT setting must be \"auto\", \"classic\" or \"graph\", not \"Graph\"");
    EXPECT_TRUE(runner.Calls().empty());
}

// Auto judges each row as the release's dialect would, and asks the release before the first.
TEST(ExecuteCmd, AutoJudgesRowsAsTheReleaseTakesThem) {
    const ProcessOutcome warned = Exited(0, "id-1\n", "WARNING: The command requires the extension x.\n");
    for (auto [release, wantExcused] : {std::pair{"2.45.0", true}, std::pair{"2.36.0", false}}) {
        SCOPED_TRACE(release);
        DialectScope scope("auto");
        ScriptedRunner runner({Exited(0, std::string(R"({"azure-cli": ")") + release + "\"}"), warned, warned});
        EXPECT_EQ(ExecuteCmd(Row).has_value(), wantExcused);
        EXPECT_EQ(ExecuteCmd(Row).has_value(), wantExcused);
        EXPECT_EQ(runner.Args(), (std::vector<AzArgs>{testing::VersionRow(), Row, Row}));
        EXPECT_NE(scope.PlainLog().find(std::string("az ") + release + ": using the"), std::string::npos);
    }
}

TEST(ExecuteCmd, ClassicRowsThatOnlyCurrentReleasesRefuseSuggestTheGraphDialect) {
    const std::string refused = "az ad app create: error: unrecognized arguments: --homepage x\n";
    struct Case {
        std::string name;
        std::string dialect;
        ProcessOutcome input;
        bool wantHint;
    };
    const Case cases[] = {
        {"classic row refused", "classic", Exited(2, "", refused), true},
        {"classic row answered with warnings only", "classic", Exited(0, "", "WARNING: moved to Graph\n"), true},
        {"classic row with another error", "classic", Exited(1, "", "ERROR: not found\n"), false},
        {"graph row refused", "graph", Exited(2, "", refused), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialectScope scope(c.dialect);
        ScriptedRunner runner({c.input});
        Result<std::string> got = ExecuteCmd(Row);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(), c.input.err);
        const std::string log = scope.PlainLog();
        EXPECT_EQ(log.find("set AZ_CLI_DIALECT=graph") != std::string::npos, c.wantHint) << log;
        if (c.wantHint) {
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        }
    }
}

}  // namespace
}  // namespace quenda
