#pragma once
// What to do next, in the words the checklists of check and status use, for the situations a
// workflow's hint meets too: one text each, so that a checklist line and a hint never drift apart.

namespace quenda {

// az could not be started (not on PATH, or not runnable).
inline constexpr const char* InstallAzAdvice = "install the Azure CLI, or put its folder on PATH";

// The managed domain (or its resource group) does not exist.
inline constexpr const char* DeployAzureFirstAdvice = "run deploy-azure first";

// The managed domain is still being made or changed by Azure.
inline constexpr const char* DomainWaitAdvice = "Azure is still at work: quenda status --wait waits for it";

}  // namespace quenda
