#pragma once
// The Azure sign-in state of this process and the operations that need it.

#include "base/error.hpp"

#include <atomic>
#include <mutex>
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

    // Signs in with AZURE_ADMIN_LOGIN_NAME and AZURE_ADMIN_LOGIN_PASSWORD, asking for the
    // password on the terminal when none is configured. Does nothing once signed in. An empty
    // login name ends the process with a fatal line.
    [[nodiscard]] Result<void> Login(PromptTerminal terminal = {});
    // Runs `az logout`, whether or not this process signed in; IsLogin is left alone.
    [[nodiscard]] Result<void> Logout();

    // Registers the application and its service principal (directory_objects.cpp).
    [[nodiscard]] Result<void> CreateApp(const std::string& appDisplayName);
    [[nodiscard]] Result<void> CreateSP(const std::string& appDisplayName);

    void resetForTest() { IsLogin = false; }

private:
    [[nodiscard]] Result<void> askPassword(const std::string& loginName, PromptTerminal terminal);

    std::mutex signInMutex_;
};

[[nodiscard]] AzureCLI& AzureCLIInstance();

// Blank space (blanks, tabs, line breaks) removed from both ends.
[[nodiscard]] std::string TrimBlankSpace(const std::string& text);

}  // namespace quenda
