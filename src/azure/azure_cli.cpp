#include "azure/azure_cli.hpp"

#include "base/text_trim.hpp"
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

    // Both settings are checked before anything runs, so a wrong value costs no az call.
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const AzureLoginMode mode = TRY(ConfiguredLoginMode());

    ConfigStore& store = ConfigStoreInstance();
    if (store.GetString(LoginNameKey).empty()) {
        MainLoggerInstance().Fatal(
            "the field AZURE_ADMIN_LOGIN_NAME in the config file is empty. Please add your azure administrator login "
            "name to the config file");
    }
    if (mode == AzureLoginMode::Session) {
        TRY(checkSession());
    } else {
        TRY(signInWithPassword(dialect, terminal));
    }
    signedInWith_ = mode;
    IsLogin = true;
    return {};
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
    // The administrator's own session is theirs: signing it out would end their `az login`.
    std::optional<AzureLoginMode> mode = signedInWith();
    if (!mode) mode = TRY(ConfiguredLoginMode());
    if (*mode == AzureLoginMode::Session) return {};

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

std::optional<AzureLoginMode> AzureCLI::signedInWith() {
    std::lock_guard lock(signInMutex_);
    return signedInWith_;
}

}  // namespace quenda
