#include "azure/lag_retry.hpp"

#include "config/config_store.hpp"
#include "support/checks/outcome.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/output/captured_main_log.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using testing::Exited;
using testing::ScriptedRunner;
using Pause = std::optional<std::chrono::milliseconds>;

LagWaits after(int retries, std::chrono::milliseconds waited, int refusals = 0) {
    LagWaits waits;
    waits.retries = retries;
    waits.refusals = refusals;
    waits.waited = waited;
    return waits;
}

TEST(LagRetryTest, TheNextPauseFollowsTheAnswerTheCallAndTheWaitsSoFar) {
    struct Case {
        const char* name;
        LagCall call;
        AzureAnswer answer;
        LagWaits waits;
        Pause want;
    };
    const Case cases[] = {
        {"a new object not shown yet", LagCall::Object, {404, {}}, {}, 1s},
        {"the pauses grow", LagCall::Object, {404, {}}, after(3, 7s), 8s},
        {"and stop growing at 30 s", LagCall::Object, {404, {}}, after(7, 61s), 30s},
        {"the last one is cut to the bound", LagCall::Object, {404, {}}, after(7, 111s), 9s},
        {"none once the bound is reached", LagCall::Object, {404, {}}, after(8, 120s), std::nullopt},
        {"a 404 of a call on no object stands", LagCall::Throttled, {404, {}}, {}, std::nullopt},
        {"a synchronization call waits for its principal too", LagCall::Synchronization, {404, {}}, {}, 1s},
        {"Retry-After is kept", LagCall::Throttled, {429, 7s}, after(2, 3s), 7s},
        {"429 without it grows", LagCall::Object, {429, {}}, after(2, 3s), 4s},
        {"503 as 429", LagCall::Synchronization, {503, 5s}, {}, 5s},
        {"a Retry-After past the bound ends the tries", LagCall::Throttled, {429, 300s}, {}, std::nullopt},
        {"a refusal for now of a synchronization call", LagCall::Synchronization, {403, {}}, {}, 1s},
        {"409 too", LagCall::Synchronization, {409, {}}, after(1, 1s, 1), 2s},
        {"the fifth refusal stands", LagCall::Synchronization, {403, {}}, after(4, 15s, 4), std::nullopt},
        // A 404 in between does not count against the refusals.
        {"404s do not count as refusals", LagCall::Synchronization, {409, {}}, after(4, 15s, 1), 16s},
        {"403 on a directory object is a refusal", LagCall::Object, {403, {}}, {}, std::nullopt},
        {"400 stands", LagCall::Synchronization, {400, {}}, {}, std::nullopt},
        {"500 stands", LagCall::Object, {500, {}}, {}, std::nullopt},
        {"an unread status stands", LagCall::Synchronization, {0, {}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextLagPause(c.call, c.answer, c.waits), c.want);
    }
}

TEST(LagRetryTest, RetryAfterIsSecondsOrAnHttpDate) {
    // 2024-06-05 12:00:00 UTC.
    const auto now = std::chrono::system_clock::from_time_t(1717588800);
    struct Case {
        const char* value;
        std::optional<std::chrono::seconds> want;
    };
    const Case cases[] = {
        {"120", 120s},
        {" 3 ", 3s},
        {"0", 0s},
        {"Wed, 05 Jun 2024 12:00:30 GMT", 30s},
        {"Wed, 05 Jun 2024 11:59:00 GMT", 0s},  // a date past: at once
        {"99999999999999", 86400s},              // beyond any bound, read as a day
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"Wed, 05 Jun 2024 12:00:30 UTC", std::nullopt},
        {"Wednesday, 05-Jun-24 12:00:30 GMT", std::nullopt},  // the obsolete form: the growing pause
        {"Wed, 31 Foo 2024 12:00:30 GMT", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ParseRetryAfter(c.value, now), c.want);
    }
}

TEST(LagRetryTest, TheStatusIsReadFromAzsErrorTextWhereItSaysIt) {
    struct Case {
        const char* name;
        const char* text;
        long want;
    };
    const Case cases[] = {
        {"az rest, Graph's 404",
         "ERROR: Not Found({\"error\":{\"code\":\"Request_ResourceNotFound\",\"message\":\"...\"}})\n", 404},
        {"az rest without a body", "ERROR: Service Unavailable\n", 503},
        {"az rest, throttled", "ERROR: Too Many Requests({\"error\":{}})\n", 429},
        {"after a warning", "WARNING: something\nERROR: Conflict({})\n", 409},
        {"az ad, Graph's message for a missing object",
         "ERROR: Resource 'x' does not exist or one of its queried reference-property objects are not present.\n",
         404},
        {"az ad, any other message", "ERROR: Insufficient privileges to complete the operation.\n", 0},
        // A phrase inside another text names no status.
        {"a phrase as part of a word", "ERROR: Not Foundation(x)\n", 0},
        {"an ARM error", "ERROR: (ResourceNotFound) The Resource was not found.\n", 0},
        {"nothing", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AzureAnswer answer = AnswerOfAzFailure(c.text);
        EXPECT_EQ(answer.status, c.want);
        EXPECT_FALSE(answer.retryAfter.has_value());
    }
}

TEST(LagRetryTest, OnlyAnswersThatMayHaveMadeTheObjectLeaveACreationInDoubt) {
    for (long status : {404L, 409L, 429L, 500L, 503L}) EXPECT_TRUE(CreationInDoubt({status, {}})) << status;
    for (long status : {0L, 400L, 401L, 403L}) EXPECT_FALSE(CreationInDoubt({status, {}})) << status;
}

class LagRetryRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "graph");
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }
    [[nodiscard]] std::chrono::milliseconds waited() const {
        const auto all = pauses.Pauses();
        return std::accumulate(all.begin(), all.end(), std::chrono::milliseconds(0));
    }
    testing::PauseRecorder pauses;
};

TEST_F(LagRetryRunTest, ARowIsRunAgainUntilAzureShowsTheObjectOrTheBoundPasses) {
    const std::string notFound = "ERROR: Not Found({\"error\":{\"code\":\"Request_ResourceNotFound\"}})\n";
    {
        ScriptedRunner runner({Exited(1, "", notFound), Exited(1, "", notFound), Exited(0, "done\n")});
        testing::CapturedMainLog log;
        auto got = ExecuteCmdThroughLag({"rest"}, LagCall::Object, "the service principal s-1");
        ASSERT_TRUE(got.has_value()) << got.error().Text();
        EXPECT_EQ(*got, "done\n");
        EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{1s, 2s}));
        EXPECT_NE(log.Text().find("Azure does not show the service principal s-1 yet (404)"), std::string::npos)
            << log.Text();
    }
    pauses.Clear();
    {
        std::deque<ProcessOutcome> answers(20, Exited(1, "", notFound));
        ScriptedRunner runner(answers);
        testing::ExpectOutcome(ExecuteCmdThroughLag({"rest"}, LagCall::Object, "x"), notFound);
        EXPECT_EQ(waited(), LagBound);
        EXPECT_EQ(runner.Calls().size(), pauses.Pauses().size() + 1);
    }
    pauses.Clear();
    {
        // Any other failure is az's answer at once.
        ScriptedRunner runner({Exited(1, "", "ERROR: Bad Request({})\n")});
        testing::ExpectOutcome(ExecuteCmdThroughLag({"rest"}, LagCall::Object, "x"), "ERROR: Bad Request({})\n");
        EXPECT_TRUE(pauses.Pauses().empty());
    }
}

TEST_F(LagRetryRunTest, AnObjectIsLookedForUntilListedOrTheBoundPasses) {
    int looks = 0;
    auto listedAtThird = [&]() -> Result<std::optional<std::string>> {
        if (++looks < 3) return std::nullopt;
        return std::optional<std::string>("id-1");
    };
    auto found = AwaitListed(listedAtThird, "the group 'Viewer'");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::optional<std::string>("id-1"));
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{1s, 2s}));

    pauses.Clear();
    looks = 0;
    auto never = [&]() -> Result<std::optional<std::string>> {
        ++looks;
        return std::nullopt;
    };
    auto none = AwaitListed(never, "x");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(waited(), LagBound);
    EXPECT_EQ(looks, static_cast<int>(pauses.Pauses().size()) + 1);

    pauses.Clear();
    auto failing = []() -> Result<std::optional<std::string>> { return Fail("2 groups are named 'Viewer'"); };
    testing::ExpectOutcome(AwaitListed(failing, "x"), "2 groups are named 'Viewer'");
    EXPECT_TRUE(pauses.Pauses().empty());
}

}  // namespace
}  // namespace quenda
