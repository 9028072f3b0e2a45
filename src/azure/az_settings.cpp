#include "azure/az_settings.hpp"

#include "azure/az_release.hpp"
#include "azure/azure_cli.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "core/process_runner.hpp"

#include <fmt/format.h>

namespace quenda {

namespace {

// The allowed text arrives with its own quotes, while the value is quoted here: must be "classic"
// or "graph", not "Graph".
[[nodiscard]] Error notAllowed(const char* key, const std::string& value, const char* allowed) {
    return Error::Plain(fmt::format("the {} setting must be {}, not \"{}\"", key, allowed, value));
}

[[nodiscard]] AzDialectChoice classicBecause(std::string reason, std::string release = {}) {
    return {AzDialect::Classic, std::move(release), false, true, std::move(reason)};
}

}  // namespace

const char* AzDialectName(AzDialect dialect) { return dialect == AzDialect::Graph ? "graph" : "classic"; }

Result<std::optional<AzDialect>> FixedAzDialect() {
    const std::string value = ConfigStoreInstance().GetString(AzDialectKey);
    // Empty counts as unset: the default, as for a store that never had the default set.
    if (value == "auto" || value.empty()) return std::nullopt;
    if (value == "classic") return AzDialect::Classic;
    if (value == "graph") return AzDialect::Graph;
    return Fail(notAllowed(AzDialectKey, value, "\"auto\", \"classic\" or \"graph\""));
}

Result<AzDialect> ConfiguredAzDialect(const ChildDeadline& bound) {
    const std::optional<AzDialect> fixed = TRY(FixedAzDialect());
    if (fixed) return *fixed;
    const AzDialectChoice choice = TRY(AzureCLIInstance().AutoDialect(bound));
    return choice.dialect;
}

Result<AzureLoginMode> ConfiguredLoginMode() {
    const std::string value = ConfigStoreInstance().GetString(AzureLoginModeKey);
    if (value == "auto" || value.empty()) return AzureLoginMode::Auto;
    if (value == "password") return AzureLoginMode::Password;
    if (value == "session") return AzureLoginMode::Session;
    return Fail(notAllowed(AzureLoginModeKey, value, "\"auto\", \"password\" or \"session\""));
}

AzDialectChoice ChooseAzDialect(const ProcessOutcome& version) {
    // Classic whenever in doubt: it is what quenda gave every az before auto, and a classic row
    // that a current release refuses says so with the hint to set graph (SuggestGraphDialect).
    if (!version.started) {
        AzDialectChoice choice = classicBecause(fmt::format("az version could not run ({})", version.startError));
        choice.azRan = false;
        return choice;
    }
    if (!version.Succeeded()) {
        const std::string firstLine = TrimBlankSpace(version.err.substr(0, version.err.find('\n')));
        return classicBecause(firstLine.empty() ? fmt::format("az version failed ({})", version.FailureText())
                                                : fmt::format("az version failed ({})", firstLine));
    }
    const std::optional<std::string> release = AzureCliReleaseOf(version.out);
    if (!release) return classicBecause("az version named no azure-cli release");
    const std::optional<AzRelease> numbers = ParseAzRelease(*release);
    if (!numbers) return classicBecause("az " + JsonQuote(*release) + " is a release quenda cannot read", *release);
    return {TakesGraphDialect(*numbers) ? AzDialect::Graph : AzDialect::Classic, *release, true, true, "az " + *release};
}

std::string DialectChoiceLine(const AzDialectChoice& choice) {
    std::string line =
        fmt::format("{}: using the {} dialect ({}=auto)", choice.reason, AzDialectName(choice.dialect), AzDialectKey);
    // Without a release read, classic is a guess: the administrator may know better. Without az
    // at all, the rows fail whatever the dialect, and their own message says why.
    if (!choice.releaseRead && choice.azRan) line += "; set AZ_CLI_DIALECT=graph for az 2.37 and later";
    return line;
}

}  // namespace quenda
