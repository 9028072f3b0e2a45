/*
 * Turns the text of two settings in the shared configuration store into enum values, or into an
 * error the caller must handle. Matching is exact, so "Graph" with a capital is refused.
 */
#include "azure/az_settings.hpp"

#include "config/config_store.hpp"

#include <fmt/format.h>

namespace quenda {

namespace {

// The allowed text arrives with its own quotes, while the value is quoted here: must be "classic"
// or "graph", not "Graph".
[[nodiscard]] Error notAllowed(const char* key, const std::string& value, const char* allowed) {
    return Error::Plain(fmt::format("the {} setting must be {}, not \"{}\"", key, allowed, value));
}

}  // namespace

Result<AzDialect> ConfiguredAzDialect() {
    const std::string value = ConfigStoreInstance().GetString(AzDialectKey);
    // Empty counts as unset: the default, as for a store that never had the default set.
    if (value == "classic" || value.empty()) return AzDialect::Classic;
    if (value == "graph") return AzDialect::Graph;
    return Fail(notAllowed(AzDialectKey, value, "\"classic\" or \"graph\""));
}

Result<AzureLoginMode> ConfiguredLoginMode() {
    const std::string value = ConfigStoreInstance().GetString(AzureLoginModeKey);
    // Empty falls back to Password, the mode that signs in itself.
    if (value == "password" || value.empty()) return AzureLoginMode::Password;
    if (value == "session") return AzureLoginMode::Session;
    return Fail(notAllowed(AzureLoginModeKey, value, "\"password\" or \"session\""));
}

}  // namespace quenda
