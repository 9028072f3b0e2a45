#pragma once
// The two settings that say how quenda speaks to `az`: which argument lists (AZ_CLI_DIALECT)
// and how it signs in (AZURE_LOGIN_MODE). Read from the configuration store at each use, like
// every setting; empty means the default (auto for both), and any other value outside the
// allowed ones is an error naming the key and those values.

#include "azure/az_commands.hpp"
#include "base/error.hpp"
#include "core/child_deadline.hpp"

#include <optional>
#include <string>

namespace quenda {

inline constexpr const char* AzDialectKey = "AZ_CLI_DIALECT";
inline constexpr const char* AzureLoginModeKey = "AZURE_LOGIN_MODE";

enum class AzureLoginMode {
    // The administrator's own earlier `az login` when `az account show` finds one, else as
    // Password: what works with today's Azure, where a password alone often cannot sign in.
    Auto,
    // `az login -u -p` with the configured or prompted password, and `az logout` at the end.
    Password,
    // The administrator's own earlier `az login`: checked, used, and never signed out.
    Session,
};

// The dialect AZ_CLI_DIALECT names, or nothing for auto. Asks az nothing: for the checks that
// must not cost an az call, and for the settings' own check before anything runs.
[[nodiscard]] Result<std::optional<AzDialect>> FixedAzDialect();
// The dialect the rows are given: the one AZ_CLI_DIALECT names or, for auto, the one this run's
// az release takes (AzureCLI::AutoDialect, which asks `az version` once a run, within bound).
[[nodiscard]] Result<AzDialect> ConfiguredAzDialect(const ChildDeadline& bound = {});
[[nodiscard]] Result<AzureLoginMode> ConfiguredLoginMode();

// What auto stands for, judged from `az version`'s outcome: graph from 2.37 on, classic for an
// older release and whenever no release can be read (a failed or missing az included).
struct AzDialectChoice {
    AzDialect dialect = AzDialect::Classic;
    std::string release;       // as az named it; empty when it named none
    bool releaseRead = false;  // the choice follows the release; else it is classic for want of one
    bool azRan = false;        // az version started at all: without az no dialect helps
    std::string reason;        // what the choice rests on, as its line begins: "az 2.45.0"
};
[[nodiscard]] AzDialectChoice ChooseAzDialect(const ProcessOutcome& version);
// The one line on standard error that tells a run what auto chose.
[[nodiscard]] std::string DialectChoiceLine(const AzDialectChoice& choice);

[[nodiscard]] const char* AzDialectName(AzDialect dialect);

}  // namespace quenda
