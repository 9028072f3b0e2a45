#include "azure/domain_services_prerequisites.hpp"

#include "config/config_store.hpp"
#include "support/checks/log_lines.hpp"
#include "support/checks/outcome.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/output/captured_main_log.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

using testing::Exited;
using testing::ScriptedRunner;
using Args = std::vector<std::string>;

const Args ProviderState = {"provider", "show", "--namespace", "Microsoft.AAD", "--query", "registrationState", "-o", "tsv"};
const Args ProviderRegister = {"provider", "register", "--namespace", "Microsoft.AAD", "--wait"};
const Args DcServicesLookup = {"ad", "sp", "list", "--filter", "appId eq '2565bd9d-da50-47d4-8b85-4c97f669dc36'",
                               "--query", "[].id", "-o", "tsv"};
const Args DcServicesCreate = {"ad", "sp", "create", "--id", "2565bd9d-da50-47d4-8b85-4c97f669dc36"};
const Args AdminsLookup = {"ad", "group", "list", "--filter", "displayName eq 'AAD DC Administrators'", "--query",
                           "[].id", "-o", "tsv"};
const std::string AdminsId = "5a4db0c5-0000-4000-8000-000000000009";
const Args AdminsCreate = {"ad", "group", "create", "--display-name", "AAD DC Administrators", "--mail-nickname",
                           "AAD.DC.Administrators"};

class DomainServicesPrerequisitesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "graph");
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }
    testing::PauseRecorder pauses;
};

// Only what is missing is made, each with its line; what is there is left alone.
TEST_F(DomainServicesPrerequisitesTest, MakesOnlyWhatIsMissing) {
    struct Case {
        std::string name;
        std::vector<ProcessOutcome> answers;
        std::vector<Args> wantCalls;
        std::vector<std::string> wantLines;
        std::string wantError;  // empty: success
    };
    const std::string registering =
        "level=info msg=\"Registering the resource provider Microsoft.AAD in the subscription: Azure takes a few "
        "minutes, quenda waits at most 10 minutes\"";
    const std::string registered = "level=info msg=\"Registered the resource provider Microsoft.AAD in the subscription\"";
    const std::string spMade =
        "level=info msg=\"Created the service principal of Domain Controller Services "
        "(2565bd9d-da50-47d4-8b85-4c97f669dc36)\"";
    const std::string groupMade =
        "level=info msg=\"Created Azure Active Directory Group 'AAD DC Administrators' for the managed domain's "
        "administrators\"";
    const Case cases[] = {
        {"all there", {Exited(0, "Registered\n"), Exited(0, "sp-9\n"), Exited(0, AdminsId + "\n")},
         {ProviderState, DcServicesLookup, AdminsLookup}, {}, ""},
        // Each thing made is looked for until Graph lists it, as the next run looks for it.
        {"a new tenant",
         {Exited(0, "NotRegistered\n"), Exited(0), Exited(0, ""), Exited(0, "{}"), Exited(0, ""), Exited(0, "sp-9\n"),
          Exited(0, ""), Exited(0, "{}"), Exited(0, AdminsId + "\n")},
         {ProviderState, ProviderRegister, DcServicesLookup, DcServicesCreate, DcServicesLookup, DcServicesLookup,
          AdminsLookup, AdminsCreate, AdminsLookup},
         {registering, registered,
          "level=info msg=\"Azure does not list the service principal of Domain Controller Services "
          "(2565bd9d-da50-47d4-8b85-4c97f669dc36) yet: looking again in 1 s\"",
          spMade, groupMade},
         ""},
        {"registration under way",
         {Exited(0, "Registering\n"), Exited(0), Exited(0, "sp-9\n"), Exited(0, AdminsId + "\n")},
         {ProviderState, ProviderRegister, DcServicesLookup, AdminsLookup}, {registering, registered}, ""},
        {"registration refused", {Exited(0, "NotRegistered\n"), Exited(1, "", "ERROR: (AuthorizationFailed) no\n")},
         {ProviderState, ProviderRegister}, {registering},
         "failed in registering the resource provider Microsoft.AAD: ERROR: (AuthorizationFailed) no\n"},
        {"the service principal cannot be made",
         {Exited(0, "Registered\n"), Exited(0, ""), Exited(1, "", "ERROR: Insufficient privileges\n")},
         {ProviderState, DcServicesLookup, DcServicesCreate}, {},
         "failed in creating the service principal of Domain Controller Services: ERROR: Insufficient privileges\n"},
        {"two groups of that name", {Exited(0, "Registered\n"), Exited(0, "sp-9\n"), Exited(0, "g-1\ng-2\n")},
         {ProviderState, DcServicesLookup, AdminsLookup}, {},
         "failed in creating group: AAD DC Administrators: 2 groups are named 'AAD DC Administrators' (g-1, g-2): "
         "delete or rename all but one, then run quenda again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::CapturedMainLog log;
        ScriptedRunner runner({c.answers.begin(), c.answers.end()});
        Result<void> got = EnsureDomainServicesPrerequisites();
        const std::string out = log.Text();
        testing::ExpectOutcome(got, c.wantError);
        EXPECT_EQ(runner.Args(), c.wantCalls);
        EXPECT_EQ(testing::LinesWithoutTimes(out), c.wantLines);
    }
}

// `az provider register --wait` polls without end: ten minutes on, the run ends with the state
// Azure reports (read with the show row, itself bounded), or says it could not be read.
TEST_F(DomainServicesPrerequisitesTest, ARegistrationThatDoesNotEndInTimeEndsTheRunNamingTheState) {
    using namespace std::chrono_literals;
    struct Case {
        std::string name;
        ProcessOutcome stateAfter;
        std::string wantState;
    };
    const Case cases[] = {
        {"still registering", Exited(0, "Registering\n"), "Azure reports its registration state \"Registering\""},
        {"the state cannot be read", testing::TimedOut(),
         "its registration state could not be read (az provider show did not answer within 2 minutes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeClock clock;
        ScriptedRunner runner({Exited(0, "NotRegistered\n"), testing::TimedOut(), c.stateAfter});
        Result<void> got = EnsureDomainServicesPrerequisites();
        testing::ExpectOutcome(got, "failed in registering the resource provider Microsoft.AAD: az provider register "
                                    "did not end within 10 minutes; " + c.wantState +
                                        ": see az provider show --namespace Microsoft.AAD");
        EXPECT_EQ(runner.Args(), (std::vector<Args>{ProviderState, ProviderRegister, ProviderState}));
        const std::vector<ProcessLaunch> calls = runner.Calls();
        ASSERT_EQ(calls.size(), 3u);
        ASSERT_NE(calls[1].deadline, nullptr);
        EXPECT_EQ(calls[1].deadline->Left(), 10min);
        ASSERT_NE(calls[2].deadline, nullptr);
        EXPECT_EQ(calls[2].deadline->Left(), 2min);
    }
}

}  // namespace
}  // namespace quenda
