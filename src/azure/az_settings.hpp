#pragma once
// The two settings that say how quenda speaks to `az`: which argument lists (AZ_CLI_DIALECT)
// and how it signs in (AZURE_LOGIN_MODE). Read from the configuration store at each use, like
// every setting; empty means the default (classic, password), and any other value outside the
// allowed ones is an error naming the key and those values.

#include "azure/az_commands.hpp"
#include "base/error.hpp"

namespace quenda {

inline constexpr const char* AzDialectKey = "AZ_CLI_DIALECT";
inline constexpr const char* AzureLoginModeKey = "AZURE_LOGIN_MODE";

enum class AzureLoginMode {
    // `az login -u -p` with the configured or prompted password, and `az logout` at the end.
    Password,
    // The administrator's own earlier `az login`: checked, used, and never signed out.
    Session,
};

[[nodiscard]] Result<AzDialect> ConfiguredAzDialect();
[[nodiscard]] Result<AzureLoginMode> ConfiguredLoginMode();

}  // namespace quenda
