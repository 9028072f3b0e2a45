#include "core/child_deadline.hpp"

#include "support/fakes/fake_clock.hpp"
#include "support/fakes/scripted_runner.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenda {
namespace {

using namespace std::chrono_literals;

TEST(CallName, IsTheProgramAndTheWordsBeforeItsFirstOption) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string want;
    };
    const Case cases[] = {
        {"az", {"account", "show"}, "az account show"},
        {"az", {"ad", "user", "show", "--id", "admin@example.org"}, "az ad user show"},
        // The sign-in's password comes after an option, so it can never be part of the name.
        {"az", {"login", "-u", "admin@example.org", "-p", "s3cret"}, "az login"},
        {"openssl", {"pkcs12", "-in", "/tmp/x/bundle.pfx", "-passin", "stdin"}, "openssl pkcs12"},
        {"az", {}, "az"},
        {"az", {"", "show"}, "az"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        ProcessLaunch launch;
        launch.program = c.program;
        launch.args = c.args;
        EXPECT_EQ(CallName(launch), c.want);
    }
}

TEST(ChildDeadline, SaysItsLengthInWords) {
    const std::pair<std::chrono::milliseconds, std::string> cases[] = {
        {2min, "2 minutes"}, {1min, "1 minute"}, {90s, "90 seconds"}, {1s, "1 second"}, {50ms, "50 milliseconds"},
    };
    for (const auto& [length, want] : cases) EXPECT_EQ(ChildDeadline::PerCall(length).LengthText(), want);
}

// PerCall gives each launch its own time from its start; Total gives every launch the one point
// in time, which comes whatever the calls did meanwhile.
TEST(ChildDeadline, PerCallStartsAtEachLaunchAndTotalIsOnePointInTime) {
    testing::FakeClock clock;
    const ChildDeadline each = ChildDeadline::PerCall(2min);
    const ChildDeadline whole = ChildDeadline::Total(5min);
    const auto firstEach = each.ForLaunch();
    const auto firstWhole = whole.ForLaunch();
    clock.Advance(3min);
    const auto laterEach = each.ForLaunch();
    const auto laterWhole = whole.ForLaunch();

    EXPECT_TRUE(firstEach->Due());
    EXPECT_EQ(laterEach->Left(), 2min);
    EXPECT_EQ(firstWhole, laterWhole);
    EXPECT_EQ(whole.Left(), 2min);
    EXPECT_FALSE(whole.Due());
    EXPECT_FALSE(each.Due()) << "a per-call bound has no end as a whole";
    clock.Advance(2min);
    EXPECT_TRUE(whole.Due());
    EXPECT_EQ(whole.Left(), 0ms);

    const ChildDeadline none;
    EXPECT_FALSE(none.Bounds());
    EXPECT_EQ(none.ForLaunch(), nullptr);
    EXPECT_FALSE(none.Due());
}

// Only a call the deadline ended is noted, the first one of them; an interrupted run is the
// interrupt's news, not the deadline's.
TEST(RunWithin, NotesTheFirstCallTheDeadlineEnded) {
    testing::FakeClock clock;
    ProcessOutcome interruptedToo = testing::TimedOut();
    interruptedToo.interrupted = true;
    testing::ScriptedRunner runner({testing::Exited(1), interruptedToo, testing::TimedOut(), testing::TimedOut()});
    const ChildDeadline bound = ChildDeadline::PerCall(2min);
    auto launch = [](std::string verb) {
        ProcessLaunch made;
        made.program = "az";
        made.args = {std::move(verb), "show", "--name", "x"};
        return made;
    };
    (void)RunWithin(launch("failed"), bound);
    (void)RunWithin(launch("interrupted"), bound);
    EXPECT_EQ(bound.FirstUnanswered(), std::nullopt);
    (void)RunWithin(launch("first"), bound);
    (void)RunWithin(launch("second"), bound);
    EXPECT_EQ(bound.FirstUnanswered(), "az first show");
    for (const ProcessLaunch& call : runner.Calls()) EXPECT_NE(call.deadline, nullptr);
}

}  // namespace
}  // namespace quenda
