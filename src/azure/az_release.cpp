#include "azure/az_release.hpp"

#include <nlohmann/json.hpp>

#include <charconv>

namespace quenda {

std::optional<std::string> AzureCliReleaseOf(std::string_view versionAnswer) {
    const auto document = nlohmann::json::parse(versionAnswer, nullptr, false);
    if (!document.is_object()) return std::nullopt;
    const auto release = document.find("azure-cli");
    if (release == document.end() || !release->is_string()) return std::nullopt;
    return release->get<std::string>();
}

std::optional<AzRelease> ParseAzRelease(const std::string& text) {
    AzRelease release;
    const char* end = text.data() + text.size();
    auto [afterMajor, majorError] = std::from_chars(text.data(), end, release.major);
    if (majorError != std::errc() || afterMajor == end || *afterMajor != '.') return std::nullopt;
    auto [afterMinor, minorError] = std::from_chars(afterMajor + 1, end, release.minor);
    if (minorError != std::errc() || (afterMinor != end && *afterMinor != '.')) return std::nullopt;
    return release;
}

// 2.37.0 is the release whose `az ad` and `az role` left Azure AD Graph for Microsoft Graph, with
// new arguments and output: azure-cli's src/azure-cli/HISTORY.rst, 2.37.0, Role, the breaking
// change of #22432; learn.microsoft.com/cli/azure/microsoft-graph-migration. Azure AD Graph itself
// has been retired since (Microsoft Entra blog, "Important update: Azure AD Graph retirement"), so
// the releases before can no longer reach the directory.
bool TakesGraphDialect(AzRelease release) { return release.major > 2 || (release.major == 2 && release.minor >= 37); }

}  // namespace quenda
