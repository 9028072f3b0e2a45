#include "azure/az_settings.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/output/captured_plain_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quenda {
namespace {

using testing::Exited;
using testing::NotStarted;
using testing::ScriptedRunner;

std::string versionAnswer(const std::string& release) {
    return R"({"azure-cli": ")" + release + R"(", "azure-cli-core": ")" + release + R"(", "extensions": {}})";
}

ProcessOutcome interrupted() {
    ProcessOutcome outcome = Exited(1);
    outcome.termSignal = 15;
    outcome.interrupted = true;
    return outcome;
}

constexpr const char* SetByHand = "; set AZ_CLI_DIALECT=graph for az 2.37 and later";

TEST(ChooseAzDialect, GraphFrom237OnAndClassicWheneverInDoubt) {
    struct Case {
        const char* name;
        ProcessOutcome version;
        AzDialect want;
        std::string wantLine;
    };
    const Case cases[] = {
        {"2.36.0", Exited(0, versionAnswer("2.36.0")), AzDialect::Classic,
         "az 2.36.0: using the classic dialect (AZ_CLI_DIALECT=auto)"},
        {"2.37.0", Exited(0, versionAnswer("2.37.0")), AzDialect::Graph,
         "az 2.37.0: using the graph dialect (AZ_CLI_DIALECT=auto)"},
        {"2.45.0, Debian 12's", Exited(0, versionAnswer("2.45.0")), AzDialect::Graph,
         "az 2.45.0: using the graph dialect (AZ_CLI_DIALECT=auto)"},
        {"2.60.1", Exited(0, versionAnswer("2.60.1")), AzDialect::Graph,
         "az 2.60.1: using the graph dialect (AZ_CLI_DIALECT=auto)"},
        {"a release that cannot be read", Exited(0, versionAnswer("2.x")), AzDialect::Classic,
         std::string("az \"2.x\" is a release quenda cannot read: using the classic dialect (AZ_CLI_DIALECT=auto)") +
             SetByHand},
        {"no release named", Exited(0, R"({"azure-cli-core": "2.45.0"})"), AzDialect::Classic,
         std::string("az version named no azure-cli release: using the classic dialect (AZ_CLI_DIALECT=auto)") +
             SetByHand},
        // Releases before `az version` existed refuse the word.
        {"az version refused",
         Exited(2, "", "ERROR: 'version' is misspelled or not recognized by the system.\nmore\n"), AzDialect::Classic,
         std::string("az version failed (ERROR: 'version' is misspelled or not recognized by the system.): using the "
                     "classic dialect (AZ_CLI_DIALECT=auto)") +
             SetByHand},
        {"az version failing silently", Exited(1), AzDialect::Classic,
         std::string("az version failed (exit status 1): using the classic dialect (AZ_CLI_DIALECT=auto)") + SetByHand},
        // No dialect helps then: the rows' own failures say that az is missing.
        {"no az at all", NotStarted("cannot run \"az\": No such file or directory"), AzDialect::Classic,
         "az version could not run (cannot run \"az\": No such file or directory): using the classic dialect "
         "(AZ_CLI_DIALECT=auto)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AzDialectChoice choice = ChooseAzDialect(c.version);
        EXPECT_EQ(choice.dialect, c.want);
        EXPECT_EQ(DialectChoiceLine(choice), c.wantLine);
    }
}

class AzDialectSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
    }
    static std::vector<AzDialect> askThreeTimes() {
        std::vector<AzDialect> got;
        for (int i = 0; i < 3; ++i) {
            auto dialect = ConfiguredAzDialect();
            EXPECT_TRUE(dialect.has_value()) << dialect.error().Text();
            if (dialect) got.push_back(*dialect);
        }
        return got;
    }
};

TEST_F(AzDialectSettingTest, AnExplicitDialectNeverAsksAz) {
    for (auto [value, want] : {std::pair{"classic", AzDialect::Classic}, std::pair{"graph", AzDialect::Graph}}) {
        SCOPED_TRACE(value);
        ConfigStoreInstance().Set(AzDialectKey, std::string(value));
        testing::CapturedPlainLog log;
        ScriptedRunner runner;
        EXPECT_EQ(askThreeTimes(), (std::vector<AzDialect>(3, want)));
        EXPECT_TRUE(runner.Calls().empty());
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(AzDialectSettingTest, AutoAsksAzVersionOnceAndSaysSoOnce) {
    // Unset and "auto" alike: the store of a unit test has no defaults installed.
    for (const char* value : {"", "auto"}) {
        SCOPED_TRACE(value);
        AzureCLIInstance().resetForTest();
        ConfigStoreInstance().Set(AzDialectKey, std::string(value));
        testing::CapturedPlainLog log;
        ScriptedRunner runner({Exited(0, versionAnswer("2.45.0"))});
        EXPECT_EQ(askThreeTimes(), (std::vector<AzDialect>(3, AzDialect::Graph)));
        EXPECT_EQ(runner.Args(), (std::vector<std::vector<std::string>>{testing::VersionRow()}));
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{"az 2.45.0: using the graph dialect (AZ_CLI_DIALECT=auto)"}));
    }
}

TEST_F(AzDialectSettingTest, CallersOnSeveralThreadsShareOneAzVersion) {
    testing::CapturedPlainLog log;
    ScriptedRunner runner;
    runner.AnswerWhen({"version"}, Exited(0, versionAnswer("2.36.0")));
    std::vector<std::thread> threads;
    std::vector<Result<AzDialect>> got(6, Fail("not run"));
    for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&got, i] { got[i] = ConfiguredAzDialect(); });
    for (std::thread& thread : threads) thread.join();
    for (const auto& dialect : got) {
        ASSERT_TRUE(dialect.has_value());
        EXPECT_EQ(*dialect, AzDialect::Classic);
    }
    EXPECT_EQ(runner.Calls().size(), 1u);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(AzDialectSettingTest, AnInterruptedAzVersionIsNotKept) {
    testing::CapturedPlainLog log;
    ScriptedRunner runner({interrupted(), Exited(0, versionAnswer("2.45.0"))});
    auto first = ConfiguredAzDialect();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().Text(), "interrupted");
    EXPECT_TRUE(log.Messages().empty());
    auto second = ConfiguredAzDialect();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, AzDialect::Graph);
    EXPECT_EQ(runner.Calls().size(), 2u);
}

TEST_F(AzDialectSettingTest, CheckKeepsTheChoiceOffStandardError) {
    testing::CapturedPlainLog log;
    ScriptedRunner runner({Exited(0, versionAnswer("2.45.0"))});
    AzureCLIInstance().KeepDialectChoiceOffStandardError();
    EXPECT_EQ(askThreeTimes(), (std::vector<AzDialect>(3, AzDialect::Graph)));
    EXPECT_TRUE(log.Messages().empty());
    // The answer check reads for its own line is the same one call.
    EXPECT_TRUE(AzureCLIInstance().VersionAnswer().Succeeded());
    EXPECT_EQ(runner.Calls().size(), 1u);
}

TEST_F(AzDialectSettingTest, OtherValuesNameTheThreeAllowed) {
    ScriptedRunner runner;
    for (auto [key, value, want] :
         {std::tuple{AzDialectKey, "Graph", "the AZ_CLI_DIALECT setting must be \"auto\", \"classic\" or \"graph\", not \"Graph\""},
          std::tuple{AzureLoginModeKey, "mfa",
                     "the AZURE_LOGIN_MODE setting must be \"auto\", \"password\" or \"session\", not \"mfa\""}}) {
        SCOPED_TRACE(key);
        ConfigStoreInstance().Set(key, std::string(value));
        const std::string got = std::string(key) == AzDialectKey ? ConfiguredAzDialect().error().Text()
                                                                 : ConfiguredLoginMode().error().Text();
        EXPECT_EQ(got, want);
    }
    EXPECT_TRUE(runner.Calls().empty());
}

TEST_F(AzDialectSettingTest, TheLoginModeDefaultsToAuto) {
    for (auto [value, want] : {std::pair{"", AzureLoginMode::Auto}, std::pair{"auto", AzureLoginMode::Auto},
                               std::pair{"password", AzureLoginMode::Password},
                               std::pair{"session", AzureLoginMode::Session}}) {
        SCOPED_TRACE(value);
        ConfigStoreInstance().Set(AzureLoginModeKey, std::string(value));
        auto got = ConfiguredLoginMode();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, want);
    }
}

}  // namespace
}  // namespace quenda
