#include "azure/azure_cli.hpp"

#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/output/captured_plain_log.hpp"
#include "config/config_store.hpp"
#include "core/main_logger.hpp"
#include "support/fixtures/output/captured_plain_log.hpp"
#include "support/fixtures/terminal/pty.hpp"

#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

namespace quenda {
namespace {

using testing::Exited;
using testing::NotStarted;
using testing::ScriptedRunner;

constexpr const char* Admin = "admin@example.org";
const std::string Prompt = "Enter the current password for 'admin@example.org' and press Enter: ";

class AzureCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        MainLoggerInstance().resetForTest();
        AzureCLIInstance().resetForTest();
        // The explicit modes, as they were before auto became the default; auto has tests of its own.
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "classic");
        ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "password");
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
    }
    static void configure(const std::string& name, const std::optional<std::string>& password) {
        ConfigStoreInstance().Set("AZURE_ADMIN_LOGIN_NAME", name);
        if (password) ConfigStoreInstance().Set("AZURE_ADMIN_LOGIN_PASSWORD", *password);
    }
};

// A pipe standing in for a terminal that must never be written to or read from.
struct UntouchedTerminal {
    int fds[2] = {-1, -1};
    UntouchedTerminal() { EXPECT_EQ(::pipe(fds), 0); }
    ~UntouchedTerminal() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    PromptTerminal terminal() const { return {fds[0], fds[1]}; }
    // Everything written so far; closes the writing end.
    std::string written() {
        ::close(fds[1]);
        fds[1] = -1;
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        return text;
    }
};

TEST_F(AzureCliTest, AlreadySignedInRunsAndAsksNothingEvenWithoutName) {
    ScriptedRunner runner;
    UntouchedTerminal term;
    AzureCLIInstance().IsLogin = true;
    ASSERT_TRUE(AzureCLIInstance().Login(term.terminal()).has_value());
    EXPECT_TRUE(runner.Calls().empty());
    EXPECT_EQ(term.written(), "");
}

TEST_F(AzureCliTest, EmptyLoginNameEndsTheProcess) {
    ScriptedRunner runner;
    MainLoggerInstance().SetJson(true);
    EXPECT_EXIT((void)AzureCLIInstance().Login(), ::testing::ExitedWithCode(1),
                "\"level\":\"fatal\",\"msg\":\"the field AZURE_ADMIN_LOGIN_NAME in the config file is empty\\. "
                "Please add your azure administrator login name to the config file\"");
}

TEST_F(AzureCliTest, ConfiguredPasswordIsUsedUntrimmedAndNothingIsAsked) {
    ScriptedRunner runner({Exited(0, "[{\"name\": \"sub\"}]\n")});
    UntouchedTerminal term;
    configure(Admin, "  s3cret ");
    ASSERT_TRUE(AzureCLIInstance().Login(term.terminal()).has_value());
    ASSERT_EQ(runner.Calls().size(), 1u);
    const ProcessLaunch launch = runner.Calls()[0];
    EXPECT_EQ(launch.program, "az");
    EXPECT_EQ(launch.args, testing::SignInRow(Admin, "  s3cret "));
    EXPECT_EQ(launch.input, "");
    EXPECT_EQ(launch.err.kind, OutputTarget::Kind::Capture);
    EXPECT_TRUE(AzureCLIInstance().IsLogin);
    EXPECT_EQ(term.written(), "");

    // A second sign-in in the same process is a no-op.
    ASSERT_TRUE(AzureCLIInstance().Login(term.terminal()).has_value());
    EXPECT_EQ(runner.Calls().size(), 1u);
}

TEST_F(AzureCliTest, SignInIsJudgedByErrorOutputWithoutExcuses) {
    const std::string password = "p@ss-Word";
    struct Case {
        std::string name;
        ProcessOutcome input;
        std::string wantError;  // empty: success
        std::vector<std::string> wantHints = {};
    };
    const Case cases[] = {
        {"signed in", Exited(0, "[]"), ""},
        {"bad credentials",
         Exited(1, "", "ERROR: AADSTS50126: Error validating credentials due to invalid username or password.\n"),
         "error in validating credentials due to invalid username or password"},
        // Sign-in has no deprecation excuse: any error output fails it, even with exit 0.
        {"deprecation warning with exit 0", Exited(0, "[]", "WARNING: this is deprecated\n"),
         "WARNING: this is deprecated\n",
         {"hint: this az release does not know the classic argument lists; set AZ_CLI_DIALECT=graph (see \"Azure "
          "CLI releases\" in the README)"}},
        {"other error output", Exited(1, "", "ERROR: tenant not found\n"), "ERROR: tenant not found\n"},
        {"failed run without error output", Exited(2), "failed in executing the azure login command"},
        // The fatal line does not say why; the hint before it does.
        {"tool missing", NotStarted("cannot run \"az\": No such file or directory"),
         "failed in executing the azure login command",
         {"hint: az was not found on PATH (cannot run \"az\": No such file or directory): install the Azure CLI, "
          "or put its folder on PATH"}},
        {"interrupted",
         [] {
             ProcessOutcome o = Exited(0);
             o.interrupted = true;
             return o;
         }(),
         "interrupted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AzureCLIInstance().resetForTest();
        configure(Admin, password);
        ScriptedRunner runner({c.input});
        testing::CapturedPlainLog plain;
        Result<void> got = AzureCLIInstance().Login();
        EXPECT_EQ(runner.Calls().size(), 1u);
        EXPECT_EQ(plain.Messages(), c.wantHints);
        if (c.wantError.empty()) {
            EXPECT_TRUE(got.has_value()) << got.error().Text();
            EXPECT_TRUE(AzureCLIInstance().IsLogin);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().Text(), c.wantError);
            EXPECT_EQ(got.error().Text().find(password), std::string::npos);
            EXPECT_FALSE(AzureCLIInstance().IsLogin);
        }
    }
}

TEST_F(AzureCliTest, LogoutRunsWhetherOrNotSignedInAndWrapsFailures) {
    {
        ScriptedRunner runner({Exited(0), Exited(0)});
        ASSERT_TRUE(AzureCLIInstance().Logout().has_value());
        AzureCLIInstance().IsLogin = true;
        ASSERT_TRUE(AzureCLIInstance().Logout().has_value());
        ASSERT_EQ(runner.Calls().size(), 2u);
        for (const auto& launch : runner.Calls()) {
            EXPECT_EQ(launch.args, testing::SignOutRow());
            EXPECT_EQ(launch.out.kind, OutputTarget::Kind::Discard);
            EXPECT_EQ(launch.err.kind, OutputTarget::Kind::Discard);
        }
        EXPECT_TRUE(AzureCLIInstance().IsLogin);  // left alone
    }
    {
        ScriptedRunner runner({Exited(3, "", "ERROR: ignored\n")});
        Result<void> got = AzureCLIInstance().Logout();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().GetKind(), Error::Kind::Wrapping);
        EXPECT_EQ(got.error().Text(), "Failed in executing the azure logout command: exit status 3");
    }
    {
        ScriptedRunner runner({NotStarted("cannot run \"az\": No such file or directory")});
        Result<void> got = AzureCLIInstance().Logout();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(),
                  "Failed in executing the azure logout command: cannot run \"az\": No such file or directory");
    }
}

TEST_F(AzureCliTest, SessionSignInChecksTheAccountAsksNothingAndNeverSignsOut) {
    configure(Admin, std::nullopt);
    ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "session");
    ScriptedRunner runner({Exited(0)});
    UntouchedTerminal term;
    ASSERT_TRUE(AzureCLIInstance().Login(term.terminal()).has_value());
    EXPECT_TRUE(AzureCLIInstance().IsLogin);
    ASSERT_TRUE(AzureCLIInstance().Logout().has_value());

    ASSERT_EQ(runner.Calls().size(), 1u);
    const ProcessLaunch check = runner.Calls()[0];
    EXPECT_EQ(check.args, testing::SessionCheckRow());
    EXPECT_EQ(check.err.kind, OutputTarget::Kind::Discard);
    EXPECT_EQ(term.written(), "");
    EXPECT_EQ(ConfigStoreInstance().GetString("AZURE_ADMIN_LOGIN_PASSWORD"), "");
}

// The sign-out follows how this process signed in, not a mode changed since.
TEST_F(AzureCliTest, SignOutFollowsTheModeOfThisProcesssSignIn) {
    configure(Admin, "pw");
    {
        ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "session");
        ScriptedRunner runner({Exited(0)});
        ASSERT_TRUE(AzureCLIInstance().Login().has_value());
        ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "password");
        ASSERT_TRUE(AzureCLIInstance().Logout().has_value());
        EXPECT_EQ(runner.Calls().size(), 1u);
    }
    AzureCLIInstance().resetForTest();
    {
        ScriptedRunner runner({Exited(0, "[]"), Exited(0)});
        ASSERT_TRUE(AzureCLIInstance().Login().has_value());
        ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "session");
        ASSERT_TRUE(AzureCLIInstance().Logout().has_value());
        EXPECT_EQ(runner.Args().back(), testing::SignOutRow());
    }
    AzureCLIInstance().resetForTest();
    // Not signed in by this process: the configured mode decides, and only password signs out.
    for (const char* mode : {"session", "auto"}) {
        SCOPED_TRACE(mode);
        ConfigStoreInstance().Set("AZURE_LOGIN_MODE", std::string(mode));
        ScriptedRunner runner;
        ASSERT_TRUE(AzureCLIInstance().Logout().has_value());
        EXPECT_TRUE(runner.Calls().empty());
    }
}

// What az answered the sign-in with names the tenant and subscription the run goes on in: the
// default of az login's list, or the account az account show prints for a session.
TEST_F(AzureCliTest, TheSignInKeepsTheAccountAzAnsweredWith) {
    const std::string subscriptions =
        R"([{"id": "sub-1", "isDefault": false, "name": "Other", "tenantId": "t-1"},)"
        R"( {"id": "sub-2", "isDefault": true, "name": "Pay-As-You-Go", "tenantId": "t-2"}])";
    const std::string account = R"({"id": "sub-3", "name": "Dev", "tenantId": "t-3", "user": {"name": "a"}})";
    struct Case {
        const char* name;
        const char* mode;
        std::string answer;
        std::optional<std::string> wantTenant;
    };
    const Case cases[] = {
        {"password: the default of the list", "password", subscriptions, "t-2"},
        {"session: the account shown", "session", account, "t-3"},
        {"password: an empty list", "password", "[]", std::nullopt},
        {"session: no JSON", "session", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AzureCLIInstance().resetForTest();
        configure(Admin, "pw");
        ConfigStoreInstance().Set("AZURE_LOGIN_MODE", c.mode);
        ScriptedRunner runner({Exited(0, c.answer)});
        EXPECT_FALSE(AzureCLIInstance().SignedInAccount()) << "nothing is known before the sign-in";
        ASSERT_TRUE(AzureCLIInstance().Login().has_value());
        std::optional<AzAccount> got = AzureCLIInstance().SignedInAccount();
        ASSERT_EQ(got.has_value(), c.wantTenant.has_value());
        if (got) {
            EXPECT_EQ(got->tenantId, *c.wantTenant);
        }
    }
}

TEST_F(AzureCliTest, SessionWithoutAnAccountSaysToRunAzLogin) {
    configure(Admin, "pw");
    ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "session");
    ScriptedRunner runner({Exited(1, "", "ERROR: Please run 'az login' to setup account.\n")});
    Result<void> got = AzureCLIInstance().Login();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(),
              "the Azure CLI has no signed-in account and AZURE_LOGIN_MODE is \"session\": run 'az login' first, "
              "then run quenda again");
    EXPECT_FALSE(AzureCLIInstance().IsLogin);
}

const std::string AccountAnswer = R"({"id": "sub-1", "name": "Pay-As-You-Go", "tenantId": "tenant-1",
                                     "user": {"name": "admin@example.org", "type": "user"}})";

TEST_F(AzureCliTest, AutoUsesTheSessionAzHoldsAsksNothingAndNeverSignsItOut) {
    configure(Admin, std::nullopt);
    ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "auto");
    // Neither the sign-in nor the sign-out needs the dialect: auto's stays unasked.
    ConfigStoreInstance().Set("AZ_CLI_DIALECT", "auto");
    testing::CapturedPlainLog log;
    ScriptedRunner runner({Exited(0, AccountAnswer)});
    UntouchedTerminal term;
    ASSERT_TRUE(AzureCLIInstance().Login(term.terminal()).has_value());
    EXPECT_TRUE(AzureCLIInstance().IsLogin);
    ASSERT_TRUE(AzureCLIInstance().Logout().has_value());

    EXPECT_EQ(runner.Args(), (std::vector<testing::AzRow>{testing::AccountShowRow()}));
    EXPECT_EQ(term.written(), "");
    EXPECT_EQ(ConfigStoreInstance().GetString("AZURE_ADMIN_LOGIN_PASSWORD"), "");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"az is signed in as admin@example.org, subscription "
                                                        "\"Pay-As-You-Go\" (sub-1): using that session "
                                                        "(AZURE_LOGIN_MODE=auto)"}));
}

TEST_F(AzureCliTest, AutoWithoutASessionSignsInWithThePasswordAsBefore) {
    struct Case {
        std::string name;
        ProcessOutcome accountShow;
    };
    const Case cases[] = {
        {"not signed in", Exited(1, "", "ERROR: Please run 'az login' to setup account.\n")},
        {"az account show cannot run", NotStarted("cannot run \"az\": No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AzureCLIInstance().resetForTest();
        configure(Admin, "pw");
        ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "auto");
        testing::CapturedPlainLog log;
        ScriptedRunner runner({c.accountShow, Exited(0, "[]"), Exited(0)});
        ASSERT_TRUE(AzureCLIInstance().Login().has_value());
        ASSERT_TRUE(AzureCLIInstance().Logout().has_value());
        // The password sign-in made this session, so this run ends it.
        EXPECT_EQ(runner.Args(), (std::vector<testing::AzRow>{testing::AccountShowRow(),
                                                              testing::SignInRow(Admin, "pw"), testing::SignOutRow()}));
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(AzureCliTest, AutoAsksTheDialectOnlyForThePasswordSignIn) {
    configure(Admin, "pw");
    ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "auto");
    ConfigStoreInstance().Set("AZ_CLI_DIALECT", "auto");
    testing::CapturedPlainLog log;
    // A current release signs in with a warning, which only the graph dialect excuses.
    ScriptedRunner runner({Exited(1, "", "ERROR: Please run 'az login' to setup account.\n"),
                           Exited(0, R"({"azure-cli": "2.45.0"})"),
                           Exited(0, "[]", "WARNING: Authentication with username and password is discouraged.\n")});
    ASSERT_TRUE(AzureCLIInstance().Login().has_value());
    EXPECT_EQ(runner.Args(), (std::vector<testing::AzRow>{testing::AccountShowRow(), testing::VersionRow(),
                                                          testing::SignInRow(Admin, "pw")}));
    EXPECT_EQ(log.Messages(),
              (std::vector<std::string>{"az 2.45.0: using the graph dialect (AZ_CLI_DIALECT=auto)"}));
}

TEST_F(AzureCliTest, AutoInterruptedWhileLookingForASessionSignsInWithNothing) {
    configure(Admin, "pw");
    ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "auto");
    ProcessOutcome stopped = Exited(1);
    stopped.interrupted = true;
    ScriptedRunner runner({stopped});
    Result<void> got = AzureCLIInstance().Login();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "interrupted");
    EXPECT_EQ(runner.Calls().size(), 1u);
    EXPECT_FALSE(AzureCLIInstance().IsLogin);
}

TEST_F(AzureCliTest, UnknownSettingValuesFailBeforeAnyCall) {
    struct Case {
        std::string name;
        std::string key;
        std::string value;
        std::string wantError;
    };
    const Case cases[] = {
        {"dialect", "AZ_CLI_DIALECT", "modern",
         "the AZ_CLI_DIALECT setting must be \"auto\", \"classic\" or \"graph\", not \"modern\""},
        {"login mode", "AZURE_LOGIN_MODE", "device",
         "the AZURE_LOGIN_MODE setting must be \"auto\", \"password\" or \"session\", not \"device\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStoreInstance().resetForTest();
        configure(Admin, "pw");
        ConfigStoreInstance().Set(c.key, c.value);
        ScriptedRunner runner;
        Result<void> got = AzureCLIInstance().Login();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().Text(), c.wantError);
        EXPECT_TRUE(runner.Calls().empty());
    }
}

TEST_F(AzureCliTest, GraphDialectSignInExcusesWarningsOfASignInThatWorked) {
    struct Case {
        std::string name;
        ProcessOutcome input;
        std::string wantError;  // empty: success
    };
    const Case cases[] = {
        {"warning with exit 0", Exited(0, "[]", "WARNING: Starting July 01, 2025, MFA will be required.\n"), ""},
        {"warning with a failed run", Exited(1, "", "WARNING: x\n"), "WARNING: x\n"},
        {"bad credentials after a warning",
         Exited(1, "", "WARNING: x\nERROR: AADSTS50126: Error validating credentials due to invalid username or password.\n"),
         "error in validating credentials due to invalid username or password"},
        {"other text with exit 0", Exited(0, "[]", "WARNING: x\nsomething else\n"), "WARNING: x\nsomething else\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AzureCLIInstance().resetForTest();
        configure(Admin, "pw");
        ConfigStoreInstance().Set("AZ_CLI_DIALECT", "graph");
        ScriptedRunner runner({c.input});
        Result<void> got = AzureCLIInstance().Login();
        if (c.wantError.empty()) {
            EXPECT_TRUE(got.has_value()) << got.error().Text();
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().Text(), c.wantError);
        }
    }
}

// Runs Login on the slave side of a pty while the test types at the master.
class PromptTest : public AzureCliTest {
protected:
    Result<void> loginTyping(const std::string& reply) {
        std::optional<Result<void>> result;
        std::thread login([&] { result = AzureCLIInstance().Login({pty.Slave(), pty.Slave()}); });
        bool prompted = pty.ReadUntil(Prompt);
        bool echoOff = pty.WaitForEcho(false);
        if (prompted && echoOff) pty.Type(reply);
        login.join();
        EXPECT_TRUE(prompted) << pty.Transcript();
        EXPECT_TRUE(echoOff);
        pty.ReadAvailable(std::chrono::milliseconds(50));
        return result ? *result : Result<void>(Fail("login did not return"));
    }

    testing::PseudoTerminal pty;
};

TEST_F(PromptTest, TypedPasswordIsTrimmedStoredAndNeverEchoed) {
    ScriptedRunner runner({Exited(0, "[]")});
    configure(Admin, std::nullopt);
    ASSERT_TRUE(loginTyping("  pw \n").has_value());
    ASSERT_EQ(runner.Calls().size(), 1u);
    EXPECT_EQ(runner.Calls()[0].args, testing::SignInRow(Admin, "pw"));
    EXPECT_EQ(ConfigStoreInstance().GetString("AZURE_ADMIN_LOGIN_PASSWORD"), "pw");
    // The prompt, then the line break we write ourselves (the terminal turns it into CR LF).
    EXPECT_EQ(pty.Transcript(), Prompt + "\r\n");
    EXPECT_TRUE(pty.EchoOn());  // restored
    EXPECT_TRUE(AzureCLIInstance().IsLogin);
}

TEST_F(PromptTest, EmptyReplyIsRefusedWithoutSigningIn) {
    ScriptedRunner runner;
    configure(Admin, std::nullopt);
    Result<void> got = loginTyping("\n");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "please enter a valid password");
    EXPECT_TRUE(runner.Calls().empty());
    EXPECT_EQ(pty.Transcript(), Prompt + "\r\n");
    EXPECT_FALSE(AzureCLIInstance().IsLogin);
}

TEST_F(PromptTest, BlanksOnlyReplyIsStoredEmptyAndUsed) {
    ScriptedRunner runner({Exited(1, "", "ERROR: password required\n")});
    configure(Admin, std::nullopt);
    Result<void> got = loginTyping("   \n");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "ERROR: password required\n");
    ASSERT_EQ(runner.Calls().size(), 1u);
    EXPECT_EQ(runner.Calls()[0].args, testing::SignInRow(Admin, ""));
}

// A password typed the moment the prompt appears must not be echoed, so echo goes off before
// the prompt is written. The terminal's output is kept full, so the prompt's write stays blocked
// and the order shows without any race: echo is already off while the prompt waits to go out.
TEST_F(PromptTest, EchoIsOffBeforeThePromptIsWritten) {
    ScriptedRunner runner({Exited(0, "[]")});
    configure(Admin, std::nullopt);
    {
        UniqueFd filler(::open(pty.SlaveName().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(filler.valid());
        const std::string chunk(1024, '.');
        while (::write(filler.get(), chunk.data(), chunk.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
    }
    std::optional<Result<void>> result;
    std::thread login([&] { result = AzureCLIInstance().Login({pty.Slave(), pty.Slave()}); });
    bool echoOffWhilePromptWaits = pty.WaitForEcho(false);
    bool prompted = pty.ReadUntil(Prompt);
    pty.Type("pw\n");
    login.join();
    pty.ReadAvailable(std::chrono::milliseconds(50));
    EXPECT_TRUE(echoOffWhilePromptWaits);
    EXPECT_TRUE(prompted);
    ASSERT_TRUE(result && result->has_value());
    EXPECT_TRUE(pty.Transcript().ends_with(Prompt + "\r\n")) << pty.Transcript().substr(pty.Transcript().size() - 200);
}

// A session sign-in asks for nothing; a later step that needs the password asks for it then.
TEST_F(PromptTest, SessionSignInLeavesThePasswordToTheStepThatNeedsIt) {
    ScriptedRunner runner({Exited(0)});
    configure(Admin, std::nullopt);
    ConfigStoreInstance().Set("AZURE_LOGIN_MODE", "session");
    ASSERT_TRUE(AzureCLIInstance().Login({pty.Slave(), pty.Slave()}).has_value());
    EXPECT_EQ(pty.Transcript(), "");

    std::optional<Result<void>> result;
    std::thread ask([&] { result = AzureCLIInstance().EnsurePassword({pty.Slave(), pty.Slave()}); });
    const bool prompted = pty.ReadUntil(Prompt) && pty.WaitForEcho(false);
    if (prompted) pty.Type("pw\n");
    ask.join();
    EXPECT_TRUE(prompted) << pty.Transcript();
    ASSERT_TRUE(result && result->has_value());
    EXPECT_EQ(ConfigStoreInstance().GetString("AZURE_ADMIN_LOGIN_PASSWORD"), "pw");
    EXPECT_EQ(runner.Calls().size(), 1u);  // the account check only: no az login

    // Once it is known, nothing is asked again.
    ASSERT_TRUE(AzureCLIInstance().EnsurePassword({pty.Slave(), pty.Slave()}).has_value());
}

TEST_F(AzureCliTest, PromptNeedsATerminal) {
    ScriptedRunner runner;
    UntouchedTerminal term;
    configure(Admin, std::nullopt);
    PromptTerminal notTerminal = term.terminal();
    Result<void> got = AzureCLIInstance().Login(notTerminal);
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().Text().find("is not a terminal"), std::string::npos) << got.error().Text();
    EXPECT_TRUE(runner.Calls().empty());
    // The prompt, and nothing after it.
    EXPECT_EQ(term.written(), Prompt);
}

}  // namespace
}  // namespace quenda
