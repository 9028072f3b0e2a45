#include "azure/azure_cli.hpp"

#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "azure/az_account.hpp"
#include "azure/az_commands.hpp"
#include "azure/az_launch.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/next_steps.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "core/process_runner.hpp"
#include "core/std_streams.hpp"
#include "terminal/terminal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace quenda {

namespace {

constexpr const char* LoginNameKey = "AZURE_ADMIN_LOGIN_NAME";
constexpr const char* PasswordKey = "AZURE_ADMIN_LOGIN_PASSWORD";
constexpr const char* InvalidCredentials = "Error validating credentials due to invalid username or password";

// The prompt goes out with write(2), past any stream buffer, so it is on the terminal before
// the read starts; whatever the streams hold is flushed first to keep lines in order. A prompt
// that cannot be shown does not stop the read: the user can still answer it.
void showPrompt(int fd, std::string_view text) {
    std::cout.flush();
    std::fflush(stdout);
    (void)WriteAll(fd, text);
}

// The sign-in is the first az call of every workflow, so this is where a missing az shows; the
// fatal line that follows is the sign-in's own, which does not say so.
void suggestInstallingAz(const ProcessOutcome& outcome) {
    if (outcome.started || InterruptRequested()) return;
    PlainLoggerInstance().Print(fmt::format("hint: az was not found on PATH ({}): {}", outcome.startError,
                                            InstallAzAdvice));
}

// A user principal name or an id reads best bare; anything else from outside is quoted as JSON.
[[nodiscard]] std::string plainOrQuoted(const std::string& text) {
    const bool plain = std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' ||
               c == '_' || c == '@' || c == '?';
    });
    return plain ? text : JsonQuote(text);
}

}  // namespace

AzureCLI& AzureCLIInstance() {
    static AzureCLI instance;
    return instance;
}

Result<void> AzureCLI::askPassword(const std::string& loginName, PromptTerminal terminal) {
    // Echo goes off before the prompt shows: a password typed at once is never echoed.
    const std::string prompt = fmt::format("Enter the current password for '{}' and press Enter: ", loginName);
    Result<std::string> line = ReadPasswordLine(terminal.in, [&] { showPrompt(terminal.out, prompt); });
    if (!line) return std::unexpected(std::move(line).error());
    // The reply was not echoed, so end the prompt's line ourselves.
    showPrompt(terminal.out, "\n");
    if (line->empty()) return Fail("please enter a valid password");
    // Kept in the program layer, in memory only, for later steps of this run.
    ConfigStoreInstance().Set(PasswordKey, TrimBlankSpace(*line));
    return {};
}

Result<void> AzureCLI::Login(PromptTerminal terminal) {
    std::lock_guard lock(signInMutex_);
    if (IsLogin) return {};

    // Both settings are checked before anything runs, so a wrong value costs no az call; the
    // dialect itself is asked for only by the sign-in that needs it.
    (void)TRY(FixedAzDialect());
    const AzureLoginMode mode = TRY(ConfiguredLoginMode());

    ConfigStore& store = ConfigStoreInstance();
    if (store.GetString(LoginNameKey).empty()) {
        MainLoggerInstance().Fatal(
            "the field AZURE_ADMIN_LOGIN_NAME in the config file is empty. Please add your azure administrator login "
            "name to the config file");
    }
    AzureLoginMode used = mode;
    if (mode == AzureLoginMode::Session) {
        TRY(checkSession());
    } else if (mode == AzureLoginMode::Auto && TRY(useSessionIfAny())) {
        used = AzureLoginMode::Session;
    } else {
        used = AzureLoginMode::Password;
        TRY(signInWithPassword(TRY(ConfiguredAzDialect()), terminal));
    }
    signedInWith_ = used;
    IsLogin = true;
    return {};
}

// Azure requires multi-factor authentication of users who change resources through the Azure CLI
// (entra-docs concept-mandatory-multifactor-authentication.md, its second phase, rolled out
// tenant by tenant from autumn 2025 for create, update and delete operations), which
// `az login -u -p` cannot give: that sign-in then fails with AADSTS50076 (Azure/azure-cli issue
// 31009, "Impact of MFA requirement on Azure CLI"). So auto takes a sign-in the administrator
// made with `az login` first, and the password only when az holds none. false: none found.
Result<bool> AzureCLI::useSessionIfAny() {
    // The account's JSON answers both questions at once, as for session: whether there is one,
    // and where it acts.
    ProcessLaunch launch = AzLaunch(AccountShowArgs());
    launch.err = OutputTarget::Discard();
    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    if (outcome.interrupted) return Fail("interrupted");
    // Without az, the password sign-in that follows fails and says to install it.
    if (!outcome.Succeeded()) return false;
    account_ = ParseAzAccount(outcome.out);
    // az said it is signed in; an answer in some other shape names nobody, but the session is
    // there all the same. Names from outside are quoted, so the line stays one line.
    const AzAccount named = account_.value_or(AzAccount{});
    const auto shown = [](const std::string& text) { return text.empty() ? std::string("?") : text; };
    PlainLoggerInstance().Print(fmt::format("az is signed in as {}, subscription {} ({}): using that session ({}=auto)",
                                            plainOrQuoted(shown(named.userName)),
                                            JsonQuote(shown(named.subscriptionName)),
                                            plainOrQuoted(shown(named.subscriptionId)), AzureLoginModeKey));
    return true;
}

Result<void> AzureCLI::signInWithPassword(AzDialect dialect, PromptTerminal terminal) {
    ConfigStore& store = ConfigStoreInstance();
    if (store.GetString(PasswordKey).empty()) TRY(askPassword(store.GetString(LoginNameKey), terminal));

    ProcessOutcome outcome =
        CurrentProcessRunner().Run(AzLaunch(SignInArgs(store.GetString(LoginNameKey), store.GetString(PasswordKey))));

    // No message below is built from the arguments: they hold the password.
    if (outcome.interrupted) return Fail("interrupted");
    suggestInstallingAz(outcome);
    if (std::string unexcused = UnexcusedErrorOutput(outcome, dialect); !unexcused.empty()) {
        if (unexcused.find(InvalidCredentials) != std::string::npos) {
            return Fail("error in validating credentials due to invalid username or password");
        }
        SuggestGraphDialect(outcome, dialect);
        return Fail(std::move(outcome.err));
    }
    if (!outcome.Succeeded()) return Fail("failed in executing the azure login command");
    // Not part of the sign-in's verdict: the answer only tells the user where the run acts.
    account_ = ParseAzAccount(outcome.out);
    return {};
}

Result<void> AzureCLI::checkSession() {
    // The account's JSON answers both questions at once: whether there is a session, and where it acts.
    ProcessLaunch launch = AzLaunch(AccountShowArgs());
    launch.err = OutputTarget::Discard();
    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    if (outcome.interrupted) return Fail("interrupted");
    suggestInstallingAz(outcome);
    if (!outcome.started) return Fail(outcome.FailureText());
    if (!outcome.Succeeded()) {
        return Fail(
            "the Azure CLI has no signed-in account and AZURE_LOGIN_MODE is \"session\": run 'az login' first, then "
            "run quenda again");
    }
    account_ = ParseAzAccount(outcome.out);
    return {};
}

Result<void> AzureCLI::EnsurePassword(PromptTerminal terminal) {
    std::lock_guard lock(signInMutex_);
    ConfigStore& store = ConfigStoreInstance();
    if (!store.GetString(PasswordKey).empty()) return {};
    return askPassword(store.GetString(LoginNameKey), terminal);
}

Result<void> AzureCLI::Logout() {
    // The administrator's own session is theirs: signing it out would end their `az login`. Auto
    // without a sign-in of this process has made none to end either.
    std::optional<AzureLoginMode> mode = signedInWith();
    if (!mode) mode = TRY(ConfiguredLoginMode());
    if (*mode != AzureLoginMode::Password) return {};

    ProcessLaunch launch = AzLaunch(SignOutArgs());
    launch.out = OutputTarget::Discard();
    launch.err = OutputTarget::Discard();
    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    if (outcome.interrupted) {
        return Fail(Error::Wrap("Failed in executing the azure logout command", Error::Plain("interrupted")));
    }
    if (!outcome.Succeeded()) {
        return Fail(Error::Wrap("Failed in executing the azure logout command", Error::Plain(outcome.FailureText())));
    }
    return {};
}

std::optional<AzAccount> AzureCLI::SignedInAccount() {
    std::lock_guard lock(signInMutex_);
    return account_;
}

ProcessOutcome AzureCLI::VersionAnswer(const ChildDeadline& bound) {
    std::lock_guard lock(versionMutex_);
    return versionAnswerLocked(bound);
}

ProcessOutcome AzureCLI::versionAnswerLocked(const ChildDeadline& bound) {
    if (versionAnswer_) return *versionAnswer_;
    ProcessOutcome outcome = RunWithin(AzLaunch(VersionArgs()), bound);
    // An interrupted run ends anyway, and a caller with a longer bound may still get an answer:
    // keeping either outcome would only misreport the release.
    if (!outcome.interrupted && !outcome.timedOut) versionAnswer_ = outcome;
    return outcome;
}

Result<AzDialectChoice> AzureCLI::AutoDialect(const ChildDeadline& bound) {
    std::lock_guard lock(versionMutex_);
    const ProcessOutcome version = versionAnswerLocked(bound);
    if (version.interrupted) return Fail("interrupted");
    if (version.timedOut) return Fail(fmt::format("az version did not answer within {}", bound.LengthText()));
    AzDialectChoice choice = ChooseAzDialect(version);
    if (!dialectChoiceTold_ && tellDialectChoice_) PlainLoggerInstance().Print(DialectChoiceLine(choice));
    dialectChoiceTold_ = true;
    return choice;
}

void AzureCLI::KeepDialectChoiceOffStandardError() {
    std::lock_guard lock(versionMutex_);
    tellDialectChoice_ = false;
}

std::optional<AzureLoginMode> AzureCLI::signedInWith() {
    std::lock_guard lock(signInMutex_);
    return signedInWith_;
}

}  // namespace quenda
