#pragma once
// The Azure sign-in state of this process and the operations that need it.

#include "azure/az_account.hpp"
#include "azure/az_settings.hpp"
#include "base/error.hpp"
#include "core/child_deadline.hpp"
#include "core/process_runner.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace quenda {

// Where the password prompt is written and its reply read: the process's standard
// output and input, unless a test points them at a pseudo-terminal. Not owned.
struct PromptTerminal {
    int in = 0;
    int out = 1;
};

// The process-wide value is AzureCLIInstance(): this run's standing with az, its sign-in and
// its release. IsLogin is atomic so that the command tree, the workflows and the deployment
// watcher may read it from any thread; signInMutex_ serialises whole sign-ins, so two callers
// never prompt or run `az login` at once; versionMutex_ is held while `az version` runs, so that
// callers on several threads ask it once between them. A sign-in may ask the release (the
// password sign-in needs the dialect), never the other way round.
struct AzureCLI {
    std::atomic<bool> IsLogin{false};

    // Signs in as AZURE_LOGIN_MODE says. "password": with AZURE_ADMIN_LOGIN_NAME and
    // AZURE_ADMIN_LOGIN_PASSWORD, asking for the password on the terminal when none is
    // configured. "session": checks that `az` already holds the administrator's own sign-in,
    // and asks for nothing. "auto": that session when `az account show` finds one (a line on
    // standard error names its account and subscription), else as "password". Does nothing once
    // signed in. An empty login name ends the process with a fatal line. When az cannot be
    // started at all, a hint on standard error says to install it, before the failure is returned.
    [[nodiscard]] Result<void> Login(PromptTerminal terminal = {});
    // The tenant and subscription az answered this process's sign-in with; none before a
    // sign-in, or when az's answer named none.
    [[nodiscard]] std::optional<AzAccount> SignedInAccount();
    // Asks for AZURE_ADMIN_LOGIN_PASSWORD on the terminal when none is configured, for steps
    // that need it beyond the sign-in.
    [[nodiscard]] Result<void> EnsurePassword(PromptTerminal terminal = {});
    // Runs `az logout`, whether or not this process signed in; IsLogin is left alone. Only
    // after a password sign-in: the one this process made or, when it made none, the configured
    // mode's (auto without a sign-in of this process signs out nothing).
    [[nodiscard]] Result<void> Logout();

    // This run's `az version`, run by the first caller within its bound and kept; one that was
    // interrupted or ended at its deadline is not kept.
    [[nodiscard]] ProcessOutcome VersionAnswer(const ChildDeadline& bound = {});
    // What AZ_CLI_DIALECT=auto stands for in this run, judged from VersionAnswer. The first
    // caller writes its line on standard error (DialectChoiceLine), unless told not to.
    [[nodiscard]] Result<AzDialectChoice> AutoDialect(const ChildDeadline& bound = {});
    // For check, whose checklist shows the choice in a line of its own.
    void KeepDialectChoiceOffStandardError();

    // Registers the application and its service principal (directory_objects.cpp).
    [[nodiscard]] Result<void> CreateApp(const std::string& appDisplayName);
    [[nodiscard]] Result<void> CreateSP(const std::string& appDisplayName);

    // Graph dialect: the application CreateApp made or found, and its service principal when the
    // instantiation named it, so that CreateSP addresses them by id while Graph may not list a
    // new one yet (lag_retry.hpp).
    struct RegisteredApp {
        std::string name;
        std::string applicationId;
        std::string servicePrincipalId;  // empty when not known
        bool madeNow = false;            // made by this run, so its service principal is coming
    };

    void resetForTest() {
        IsLogin = false;
        {
            std::lock_guard lock(signInMutex_);
            signedInWith_.reset();
            account_.reset();
        }
        {
            std::lock_guard lock(versionMutex_);
            versionAnswer_.reset();
            dialectChoiceTold_ = false;
            tellDialectChoice_ = true;
        }
        std::lock_guard lock(registeredMutex_);
        registered_.reset();
    }

private:
    [[nodiscard]] Result<void> askPassword(const std::string& loginName, PromptTerminal terminal);
    [[nodiscard]] Result<void> signInWithPassword(AzDialect dialect, PromptTerminal terminal);
    [[nodiscard]] Result<void> checkSession();
    [[nodiscard]] Result<bool> useSessionIfAny();
    [[nodiscard]] std::optional<AzureLoginMode> signedInWith();
    [[nodiscard]] ProcessOutcome versionAnswerLocked(const ChildDeadline& bound);

    void registerApp(RegisteredApp app);
    [[nodiscard]] std::optional<RegisteredApp> registeredApp(const std::string& name);

    std::mutex signInMutex_;
    std::optional<AzureLoginMode> signedInWith_;  // how this process signed in (never Auto), once it has
    std::optional<AzAccount> account_;            // what az answered that sign-in with

    std::mutex versionMutex_;  // guards the three below
    std::optional<ProcessOutcome> versionAnswer_;
    bool dialectChoiceTold_ = false;
    bool tellDialectChoice_ = true;

    std::mutex registeredMutex_;  // guards registered_
    std::optional<RegisteredApp> registered_;
};

[[nodiscard]] AzureCLI& AzureCLIInstance();

}  // namespace quenda
