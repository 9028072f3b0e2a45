#pragma once
// The Azure sign-in state of this process and the operations that need it.

#include "azure/az_settings.hpp"
#include "base/error.hpp"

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

// The process-wide value is AzureCLIInstance(). IsLogin is atomic so that the command tree,
// the workflows and the deployment watcher may read it from any thread; signInMutex_
// serialises whole sign-ins, so two callers never prompt or run `az login` at once.
struct AzureCLI {
    std::atomic<bool> IsLogin{false};

    // Signs in as AZURE_LOGIN_MODE says. "password": with AZURE_ADMIN_LOGIN_NAME and
    // AZURE_ADMIN_LOGIN_PASSWORD, asking for the password on the terminal when none is
    // configured. "session": checks that `az` already holds the administrator's own sign-in,
    // and asks for nothing. Does nothing once signed in. An empty login name ends the process
    // with a fatal line.
    [[nodiscard]] Result<void> Login(PromptTerminal terminal = {});
    // Asks for AZURE_ADMIN_LOGIN_PASSWORD on the terminal when none is configured, for steps
    // that need it beyond the sign-in.
    [[nodiscard]] Result<void> EnsurePassword(PromptTerminal terminal = {});
    // Runs `az logout`, whether or not this process signed in; IsLogin is left alone. Never
    // with a session sign-in (the one this process made, or else the configured mode).
    [[nodiscard]] Result<void> Logout();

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
        }
        std::lock_guard lock(registeredMutex_);
        registered_.reset();
    }

private:
    [[nodiscard]] Result<void> askPassword(const std::string& loginName, PromptTerminal terminal);
    [[nodiscard]] Result<void> signInWithPassword(AzDialect dialect, PromptTerminal terminal);
    [[nodiscard]] Result<void> checkSession();
    [[nodiscard]] std::optional<AzureLoginMode> signedInWith();

    void registerApp(RegisteredApp app);
    [[nodiscard]] std::optional<RegisteredApp> registeredApp(const std::string& name);

    std::mutex signInMutex_;
    std::optional<AzureLoginMode> signedInWith_;  // how this process signed in, once it has
    std::mutex registeredMutex_;                  // guards registered_
    std::optional<RegisteredApp> registered_;
};

[[nodiscard]] AzureCLI& AzureCLIInstance();

}  // namespace quenda
