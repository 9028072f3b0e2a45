#include "status/status_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/pause.hpp"
#include "azure/domain_wait.hpp"
#include "http/exchange_failure.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fakes/fake_vrx_server.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fakes/tcp_listeners.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/output/captured_stream.hpp"
#include "support/fixtures/process/installed_interrupt_handlers.hpp"
#include "support/fixtures/azure/managed_domain.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/settings/sample_management_server.hpp"
#include "vrx/vrx.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <optional>
#include <thread>
#include <deque>
#include <mutex>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Exited;
using testing::FirstReplicaSet;
using testing::SecureLdapSettings;
using vrx::testing::FakeVrxServer;
using vrx::testing::Reply;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;

const std::string Domain = testing::SampleValue("DOMAIN_NAME");
const std::string Id = testing::HealthyDomainId;
const Args SignIn = testing::SignInRow(testing::SampleValue("AZURE_ADMIN_LOGIN_NAME"),
                                       testing::SampleValue("AZURE_ADMIN_LOGIN_PASSWORD"));
const Args IdLookup = testing::DomainServicesIdLookupRow(testing::SampleValue("RESOURCE_GROUP"), Domain);
const Args Show = testing::ManagedDomainShowRow(Id);
const Args SignOut = testing::SignOutRow();

[[nodiscard]] Result<http::ServedCertificate> serving(const std::string& thumbprint) {
    return http::ServedCertificate{thumbprint, "*.aadds.example.org", {"*.aadds.example.org"}, {}};
}
[[nodiscard]] Result<http::ServedCertificate> unreachable() {
    return std::unexpected(Error::Plain("connection timed out", http::ExchangeFailure::ConnectTimeout));
}

// Stands in for the handshake: answers from a queue (its last answer again once it is empty)
// and records where it was asked to connect.
class ScriptedProbe {
public:
    void Answer(Result<http::ServedCertificate> answer) { answers_.push_back(std::move(answer)); }
    void Reset() {
        answers_.clear();
        calls.clear();
    }
    [[nodiscard]] TlsProbe Probe() {
        return [this](const std::string& host, int port, std::chrono::milliseconds timeout, int) {
            std::lock_guard lock(mutex_);
            calls.push_back(host + ":" + std::to_string(port) + " within " + std::to_string(timeout.count()) + "ms");
            Result<http::ServedCertificate> answer = answers_.front();
            if (answers_.size() > 1) answers_.pop_front();
            return answer;
        };
    }
    std::vector<std::string> calls;

private:
    std::mutex mutex_;  // the checklist makes its handshake on a thread of its own
    std::deque<Result<http::ServedCertificate>> answers_;
};

struct StatusRun {
    std::expected<void, EarlyEnd> result;
    std::string out;
    std::vector<Args> calls;
};

class StatusWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AzureCLIInstance().resetForTest();
        resetInterruptForTest();
        testing::UseSampleManagementServer(server);
        const std::string href = server.Url("/rest/active_directory_server/7");
        server.Script("GET", "/rest/active_directory_server",
                      Reply(200, R"({"result":[{"name":"aadds.example.org","href":")" + href + R"("}]})"));
        server.Script("GET", "/rest/active_directory_server/7",
                      Reply(200, std::string(R"({"name":"aadds.example.org","address":")") +
                                     testing::HealthyDomainAddress + R"("})"));
        testing::ScriptDomainSession(runner);
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        vrx::resetVrxInstanceForTest();
        resetInterruptForTest();
    }

    // The domain as the next look finds it; the last one stays.
    void domainReads(const std::vector<json>& resources) {
        for (std::size_t i = 0; i < resources.size(); ++i) {
            runner.AnswerWhen(Show, Exited(0, resources[i].dump()),
                              i + 1 == resources.size() ? testing::ScriptedRunner::Unlimited : 1);
        }
    }

    StatusRun run() { return run(probe.Probe()); }
    StatusRun run(const TlsProbe& handshake) {
        testing::CapturedStream out(STDOUT_FILENO);
        testing::CapturedStream err(STDERR_FILENO);  // the progress display
        StatusRun ran{RunStatus(handshake), {}, {}};
        ran.out = out.Restore();
        displayed = err.Restore();
        ran.calls = runner.Args();
        return ran;
    }

    FakeVrxServer server;
    testing::ScriptedRunner runner;
    testing::PauseRecorder pauses;
    ScriptedProbe probe;
    std::string displayed;
};

// The words of each printed line: its status and what was checked.
[[nodiscard]] std::vector<std::string> heads(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t end = line.find("  ", 5);
        found.push_back(line.substr(0, end));
    }
    return found;
}

TEST_F(StatusWorkflowTest, OneLookPrintsTheChecklist) {
    const std::string azure = testing::HealthyDomainThumbprint;
    json moved = testing::HealthyDomainResource();
    FirstReplicaSet(moved)["externalAccessIpAddress"] = "51.1.1.1";
    struct Case {
        std::string name;
        json resource;
        Result<http::ServedCertificate> handshake;
        bool wantSuccess;
        std::string tlsLine;
        std::string entryLine;
    };
    const Case cases[] = {
        {"ready", testing::HealthyDomainResource(), serving(azure), true, "ok   TLS handshake", "ok   management server entry"},
        {"wrong thumbprint", testing::HealthyDomainResource(), serving("00112233445566778899AABBCCDDEEFF00112233"), false,
         "FAIL TLS handshake", "ok   management server entry"},
        {"unreachable endpoint", testing::HealthyDomainResource(), unreachable(), true, "warn TLS handshake",
         "ok   management server entry"},
        {"changed address", moved, serving(azure), true, "ok   TLS handshake", "warn management server entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.AnswerWhen(Show, Exited(0, c.resource.dump()), 1);
        probe.Reset();
        probe.Answer(c.handshake);
        AzureCLIInstance().resetForTest();

        StatusRun ran = run();

        EXPECT_EQ(ran.result.has_value(), c.wantSuccess);
        if (!c.wantSuccess) {
            EXPECT_EQ(ran.result.error().logger, EarlyEnd::Logger::None);
            EXPECT_EQ(ran.result.error().exitStatus, 1);
        }
        EXPECT_EQ(heads(ran.out), (std::vector<std::string>{"ok   managed domain", "ok   replica set westeurope",
                                                            "ok   secure LDAP", "ok   external access",
                                                            "ok   secure LDAP address", "ok   certificate", c.tlsLine,
                                                            c.entryLine}))
            << ran.out;
        EXPECT_THAT(probe.calls, ::testing::ElementsAre(
                                     ::testing::StartsWith(c.resource["properties"]["replicaSets"][0]
                                                               ["externalAccessIpAddress"].get<std::string>() +
                                                           ":636 within 10000ms")));
        EXPECT_TRUE(pauses.Pauses().empty());
    }
    // Each run signs in, looks the domain up, reads it and signs out: nothing else goes to az.
    EXPECT_EQ(runner.Args().size(), 4u * std::size(cases));
    EXPECT_EQ(runner.Args().back(), SignOut);
}

// A real handshake with an endpoint that takes the connection and never answers, on the bound
// status gives it: ctrl-c in the middle of it ends the run at once, not when the bound runs out.
TEST_F(StatusWorkflowTest, ASignalDuringTheHandshakeEndsTheRunAtOnce) {
    testing::InstalledInterruptHandlers handlers;
    testing::SilentListener endpoint;
    domainReads({testing::HealthyDomainResource()});
    std::optional<Result<http::ServedCertificate>> made;
    const TlsProbe realProbe = [&](const std::string&, int, std::chrono::milliseconds bound, int stopFd) {
        made = http::ProbeTls("127.0.0.1", endpoint.Port(), bound, stopFd);
        return *made;
    };
    std::thread user([&] {
        if (!endpoint.WaitForConnections(1)) ADD_FAILURE() << "no handshake began";
        ::kill(::getpid(), SIGINT);
    });

    StatusRun ran = run(realProbe);
    user.join();

    ASSERT_FALSE(ran.result.has_value());
    EXPECT_EQ(ran.result.error().message, "interrupted");
    EXPECT_TRUE(ran.out.empty());
    ASSERT_TRUE(made.has_value());
    ASSERT_FALSE(made->has_value());
    EXPECT_THAT(made->error().Text(), ::testing::EndsWith(": interrupted")) << "the handshake waited for its bound";
}

TEST_F(StatusWorkflowTest, JsonOutputOnAnotherPort) {
    ConfigStoreInstance().Set("STATUS_OUTPUT", "json");
    ConfigStoreInstance().Set("SECURE_LDAP_PORT", "10636");
    domainReads({testing::HealthyDomainResource()});
    probe.Answer(serving(testing::HealthyDomainThumbprint));
    StatusRun ran = run();
    ASSERT_TRUE(ran.result.has_value());
    const json document = json::parse(ran.out);
    EXPECT_EQ(document["failed"], 0);
    EXPECT_EQ(document["checks"].size(), 8u);
    EXPECT_EQ(document["checks"][6]["check"], "TLS handshake");
    EXPECT_THAT(probe.calls, ::testing::ElementsAre(::testing::StartsWith("20.50.1.2:10636")));
}

TEST_F(StatusWorkflowTest, AMissingDomainIsOneFailedLine) {
    testing::ScriptedRunner none;
    none.AnswerWhen(SignIn, Exited(0, "[]"));
    none.AnswerWhen(IdLookup, Exited(0, "\n"));
    none.AnswerWhen(SignOut, Exited(0));
    StatusRun ran = run();
    ASSERT_FALSE(ran.result.has_value());
    EXPECT_EQ(ran.result.error().exitStatus, 1);
    EXPECT_EQ(ran.out, "FAIL managed domain  there is no managed domain aadds.example.org in resource group rg-vrx : "
                       "run deploy-azure first\n");
    EXPECT_EQ(none.Args(), (std::vector<Args>{SignIn, IdLookup, SignOut}));
    EXPECT_TRUE(probe.calls.empty());
}

// az's error text is the end of the fatal line: its line feed must not break the line in two,
// nor what else it holds add lines or reach the terminal.
TEST_F(StatusWorkflowTest, AFailedReadIsTheFatalLineAfterTheSignOut) {
    struct Case {
        const char* name;
        std::string azError;
        std::string wantEnd;
    };
    const Case cases[] = {
        {"one line and its line feed", "ERROR: (AuthorizationFailed) no access\n",
         "ERROR: (AuthorizationFailed) no access"},
        {"lines and an escape sequence", "ERROR: no access\r\nTraceback\x1b[2J\n\n",
         "ERROR: no access\\r\\nTraceback\\x1b[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedRunner script;
        testing::ScriptDomainSession(script);
        script.AnswerWhen(Show, Exited(1, "", c.azError));
        AzureCLIInstance().resetForTest();
        StatusRun ran = run();
        ASSERT_FALSE(ran.result.has_value());
        EXPECT_EQ(ran.result.error().logger, EarlyEnd::Logger::Plain);
        EXPECT_EQ(ran.result.error().message, "cannot read the managed domain " + Id + ": " + c.wantEnd);
        EXPECT_TRUE(ran.out.empty());
        EXPECT_EQ(script.Args(), (std::vector<Args>{SignIn, IdLookup, Show, SignOut}));
    }
}

TEST_F(StatusWorkflowTest, BadSettingsEndItBeforeAnythingRuns) {
    struct Case {
        std::string key;
        std::string value;
        std::string good;
        std::string wantMessage;
    };
    const Case cases[] = {
        {"STATUS_OUTPUT", "xml", "text", "--output must be text or json, not \"xml\""},
        {"STATUS_TIMEOUT", "soon", "90m", "STATUS_TIMEOUT (--timeout): a duration is written as 45s, 30m, 2h or 1h30m"},
        {"SECURE_LDAP_PORT", "ldaps", "636", "SECURE_LDAP_PORT must be a port number from 1 to 65535, not \"ldaps\""},
    };
    ConfigStoreInstance().Set("STATUS_WAIT", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ConfigStoreInstance().Set(c.key, c.value);
        StatusRun ran = run();
        ConfigStoreInstance().Set(c.key, c.good);
        ASSERT_FALSE(ran.result.has_value());
        EXPECT_EQ(ran.result.error().logger, EarlyEnd::Logger::Plain);
        EXPECT_THAT(ran.result.error().message, HasSubstr(c.wantMessage));
        EXPECT_TRUE(ran.calls.empty());
        EXPECT_TRUE(ran.out.empty());
    }
}

class StatusWaitTest : public StatusWorkflowTest {
protected:
    void SetUp() override {
        StatusWorkflowTest::SetUp();
        ConfigStoreInstance().Set("STATUS_WAIT", true);
    }
};

[[nodiscard]] json withChange(const std::function<void(json&)>& change) {
    json resource = testing::HealthyDomainResource();
    change(resource);
    return resource;
}

TEST_F(StatusWaitTest, LooksEveryThirtySecondsUntilSecureLdapServesAzuresCertificate) {
    domainReads({withChange([](json& r) { r["properties"]["provisioningState"] = "Creating"; }),
                 withChange([](json& r) { FirstReplicaSet(r)["serviceStatus"] = "Deploying"; }),
                 withChange([](json& r) { SecureLdapSettings(r)["ldaps"] = "Disabled"; }),
                 testing::HealthyDomainResource()});
    // The endpoint still serves the certificate it had before Azure's, then Azure's.
    probe.Answer(serving("00112233445566778899AABBCCDDEEFF00112233"));
    probe.Answer(serving(testing::HealthyDomainThumbprint));

    StatusRun ran = run();

    ASSERT_TRUE(ran.result.has_value()) << ran.result.error().message;
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>(4, 30s)));
    EXPECT_EQ(std::count(ran.calls.begin(), ran.calls.end(), Show), 5);
    // The checklist reuses the handshake that ended the wait.
    EXPECT_EQ(probe.calls.size(), 2u);
    EXPECT_EQ(heads(ran.out).size(), 8u) << ran.out;
    EXPECT_THAT(ran.out, HasSubstr("ok   TLS handshake"));
    EXPECT_THAT(displayed, HasSubstr("Deploying: ┣"));
    EXPECT_THAT(displayed, HasSubstr("waiting for the certificate")) << "the phase of the last pause";
}

TEST_F(StatusWaitTest, AnEndpointClosedToThisMachineCountsAsReady) {
    domainReads({testing::HealthyDomainResource()});
    probe.Answer(unreachable());
    StatusRun ran = run();
    ASSERT_TRUE(ran.result.has_value());
    EXPECT_TRUE(pauses.Pauses().empty());
    EXPECT_THAT(ran.out, HasSubstr("warn TLS handshake"));
    EXPECT_EQ(displayed, "") << "ready at the first look: no bar to show";
}

// The network security group drops the packets of everyone but the management server; it never
// takes a connection and falls silent. What did is not a ready endpoint, however long it is given.
TEST_F(StatusWaitTest, AnEndpointThatTakesTheConnectionAndSaysNothingIsWaitedFor) {
    testing::SilentListener endpoint;
    domainReads({testing::HealthyDomainResource()});
    int handshakes = 0;
    const TlsProbe probe = [&](const std::string&, int, std::chrono::milliseconds, int stopFd)
        -> Result<http::ServedCertificate> {
        if (++handshakes == 1) return http::ProbeTls("127.0.0.1", endpoint.Port(), 300ms, stopFd);
        return serving(testing::HealthyDomainThumbprint);
    };
    StatusRun ran = run(probe);
    ASSERT_TRUE(ran.result.has_value()) << ran.result.error().message;
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{30s}));
    EXPECT_EQ(handshakes, 2);
    EXPECT_THAT(ran.out, HasSubstr("ok   TLS handshake"));
    EXPECT_THAT(displayed, HasSubstr("waiting for the certificate"));

    // Still silent when the time is up: the time-out says what the endpoint did.
    ConfigStoreInstance().Set("STATUS_TIMEOUT", "30s");
    AzureCLIInstance().resetForTest();
    pauses.Clear();
    const TlsProbe alwaysSilent = [&](const std::string&, int, std::chrono::milliseconds, int stopFd) {
        return http::ProbeTls("127.0.0.1", endpoint.Port(), 300ms, stopFd);
    };
    StatusRun timedOut = run(alwaysSilent);
    ASSERT_FALSE(timedOut.result.has_value());
    EXPECT_THAT(timedOut.result.error().message,
                HasSubstr("accepted the connection but gave no TLS answer within 0.3 s"));
}

TEST_F(StatusWaitTest, AFailedDomainEndsTheWaitWithTheChecklist) {
    auto alerted = [](json severity) {
        return withChange([&severity](json& r) {
            FirstReplicaSet(r)["healthAlerts"] = {{{"name", "Network security group"},
                                                   {"issue", "blocks the domain"},
                                                   {"severity", severity},
                                                   {"resolutionUri", "https://aka.example.org/nsg"}}};
        });
    };
    auto serviceStatus = [](const char* status) {
        return withChange([status](json& r) { FirstReplicaSet(r)["serviceStatus"] = status; });
    };
    // Failed provisioning, a critical alert in words or in Microsoft's number (as text or as a
    // JSON number), a replica set that failed or is tearing down: none is waited through.
    const json failures[] = {withChange([](json& r) { r["properties"]["provisioningState"] = "Failed"; }),
                             alerted("Critical"), alerted("2"), alerted(2), serviceStatus("Failed"),
                             serviceStatus("TearingDown")};
    for (const json& failed : failures) {
        SCOPED_TRACE(failed.dump());
        testing::ScriptedRunner script;
        testing::ScriptDomainSession(script);
        script.AnswerWhen(Show, Exited(0, withChange([](json& r) { r["properties"]["provisioningState"] = "Updating"; }).dump()), 1);
        script.AnswerWhen(Show, Exited(0, failed.dump()));
        probe.Reset();
        probe.Answer(serving(testing::HealthyDomainThumbprint));
        pauses.Clear();
        AzureCLIInstance().resetForTest();

        StatusRun ran = run();

        ASSERT_FALSE(ran.result.has_value());
        EXPECT_EQ(ran.result.error().logger, EarlyEnd::Logger::None);
        EXPECT_EQ(ran.result.error().exitStatus, 1);
        EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{30s}));
        EXPECT_THAT(ran.out, HasSubstr("FAIL "));
        EXPECT_EQ(script.Args().back(), SignOut);
    }
}

TEST_F(StatusWaitTest, TheTimeOutNamesWhatWasStillAwaited) {
    ConfigStoreInstance().Set("STATUS_TIMEOUT", "1m15s");
    domainReads({withChange([](json& r) { r["properties"]["provisioningState"] = "Creating"; })});
    StatusRun ran = run();
    ASSERT_FALSE(ran.result.has_value());
    EXPECT_EQ(ran.result.error().logger, EarlyEnd::Logger::Plain);
    EXPECT_EQ(ran.result.error().message,
              "the managed domain \"aadds.example.org\" was not ready after 1m15s: still awaited: the provisioning "
              "state \"Succeeded\" (Azure reports \"Creating\")");
    // The last pause is what is left of the time; once it is up no look starts.
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{30s, 30s, 15s}));
    EXPECT_EQ(std::count(ran.calls.begin(), ran.calls.end(), Show), 3);
    EXPECT_TRUE(ran.out.empty());
    EXPECT_EQ(ran.calls.back(), SignOut);
}

// The time-out bounds the whole wait: a look az does not answer is ended at it, and the line
// names what the last look that came back was waiting for.
TEST_F(StatusWaitTest, ALookAzDoesNotAnswerEndsAtTheTimeOut) {
    struct Case {
        std::string name;
        int answeredLooks;  // before the one that hangs
        std::vector<std::chrono::milliseconds> wantPauses;
        std::string wantAwaited;
    };
    const Case cases[] = {
        {"after a look", 1, {30s}, "the provisioning state \"Succeeded\" (Azure reports \"Creating\")"},
        {"at the first look", 0, {}, "a first reading of the managed domain (az had not answered)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeClock clock;
        testing::ScriptedRunner script;
        testing::ScriptDomainSession(script);
        ConfigStoreInstance().Set("STATUS_TIMEOUT", "1m15s");
        const json creating = withChange([](json& r) { r["properties"]["provisioningState"] = "Creating"; });
        if (c.answeredLooks > 0) script.AnswerWhen(Show, Exited(0, creating.dump()), c.answeredLooks);
        std::optional<std::chrono::milliseconds> leftAtTheHang;
        script.AnswerWhen(testing::ArgsStartWith(Show), [&clock, &leftAtTheHang](const ProcessLaunch& launch) {
            // The real runner would end az once the deadline came: let the time come.
            if (launch.deadline) leftAtTheHang = launch.deadline->Left();
            clock.Advance(75s);
            return testing::TimedOut();
        });
        pauses.Clear();
        AzureCLIInstance().resetForTest();

        StatusRun ran = run();

        ASSERT_FALSE(ran.result.has_value());
        EXPECT_EQ(ran.result.error().message, "the managed domain \"aadds.example.org\" was not ready after 1m15s: "
                                              "still awaited: " + c.wantAwaited);
        EXPECT_EQ(leftAtTheHang, std::optional(75s)) << "the look carries the wait's deadline";
        EXPECT_EQ(pauses.Pauses(), c.wantPauses);
        const std::vector<Args> calls = script.Args();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Show), c.answeredLooks + 1);
        EXPECT_EQ(calls.back(), SignOut);
    }
}

// Looks take time too: the pauses shrink so that looks and pauses together end at the time-out.
TEST_F(StatusWaitTest, LooksAndPausesShareTheTimeOut) {
    ConfigStoreInstance().Set("STATUS_TIMEOUT", "1m15s");
    testing::FakeClock clock;
    std::vector<std::chrono::milliseconds> paused;
    SetPauseForTest([&clock, &paused](std::chrono::milliseconds pause) {
        paused.push_back(pause);
        clock.Advance(pause);
    });
    const json creating = withChange([](json& r) { r["properties"]["provisioningState"] = "Creating"; });
    runner.AnswerWhen(testing::ArgsStartWith(Show), [&clock, &creating](const ProcessLaunch&) {
        clock.Advance(10s);
        return Exited(0, creating.dump());
    });

    StatusRun ran = run();
    SetPauseForTest({});

    ASSERT_FALSE(ran.result.has_value());
    EXPECT_THAT(ran.result.error().message, HasSubstr("was not ready after 1m15s"));
    // A look (10 s), 30 s, a look, and what is left: 25 s.
    EXPECT_EQ(paused, (std::vector<std::chrono::milliseconds>{30s, 25s}));
    EXPECT_EQ(clock.Elapsed(), 75s);
    EXPECT_EQ(std::count(ran.calls.begin(), ran.calls.end(), Show), 2);
}

// An hour-long wait outlasts a look that fails (a dropped connection, a token being renewed);
// failed looks in a row end it with the last one's error.
const ProcessOutcome FailedLook = Exited(1, "", "ERROR: (GatewayTimeout) try again\n");

TEST_F(StatusWaitTest, AFailedLookIsTriedAgain) {
    runner.AnswerWhen(Show, FailedLook, 2);
    domainReads({testing::HealthyDomainResource()});
    probe.Answer(serving(testing::HealthyDomainThumbprint));
    StatusRun ran = run();
    ASSERT_TRUE(ran.result.has_value()) << ran.result.error().message;
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>(2, 30s)));
    EXPECT_THAT(ran.out, HasSubstr("ok   TLS handshake"));
    EXPECT_THAT(displayed, HasSubstr("looking again after a failed read"));
}

TEST_F(StatusWaitTest, FailedLooksInARowEndIt) {
    runner.AnswerWhen(Show, FailedLook);
    StatusRun ran = run();
    ASSERT_FALSE(ran.result.has_value());
    EXPECT_THAT(ran.result.error().message, HasSubstr("GatewayTimeout"));
    EXPECT_EQ(std::count(ran.calls.begin(), ran.calls.end(), Show), MaxFailedLooks);
    EXPECT_EQ(pauses.Pauses().size(), static_cast<std::size_t>(MaxFailedLooks - 1));
    EXPECT_TRUE(ran.out.empty());
}

TEST_F(StatusWaitTest, AnInterruptEndsItWithTheOneLineAndNoChecklist) {
    domainReads({withChange([](json& r) { r["properties"]["provisioningState"] = "Creating"; })});
    pauses.HoldPauses();
    std::thread interrupter([this] {
        // Within the first pause, as a ctrl-c would come while the run waits.
        if (pauses.WaitForPauses(1)) RaiseInterruptForTest(SIGINT);
        pauses.Release(1);
    });
    StatusRun ran = run();
    interrupter.join();
    ASSERT_FALSE(ran.result.has_value());
    EXPECT_EQ(ran.result.error().logger, EarlyEnd::Logger::Plain);
    EXPECT_EQ(ran.result.error().message, "interrupted");
    EXPECT_TRUE(ran.out.empty());
    EXPECT_NE(ran.calls.back(), SignOut) << "no az is started after the interrupt";
}

}  // namespace
}  // namespace quenda
