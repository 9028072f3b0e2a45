#pragma once
// The az release as `az version` names it, and the argument lists it takes.

#include <optional>
#include <string>
#include <string_view>

namespace quenda {

// `az version`'s "azure-cli" member, the release az names; nothing when the answer is no JSON
// object, or the member is missing or no text.
[[nodiscard]] std::optional<std::string> AzureCliReleaseOf(std::string_view versionAnswer);

// A release as `az version` names it ("2.53.0"), as its first two numbers.
struct AzRelease {
    int major = 0;
    int minor = 0;
};
[[nodiscard]] std::optional<AzRelease> ParseAzRelease(const std::string& text);

// Releases from 2.37 on speak to Microsoft Graph and take the graph argument lists.
[[nodiscard]] bool TakesGraphDialect(AzRelease release);

}  // namespace quenda
