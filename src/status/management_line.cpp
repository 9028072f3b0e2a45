#include "status/management_line.hpp"

#include "management/management_sign_in.hpp"
#include "base/json_text.hpp"

#include <nlohmann/json.hpp>

namespace quenda {
namespace {

[[nodiscard]] std::string hrefOf(const vrx::StringMap& element) {
    auto it = element.find("href");
    return it == element.end() ? std::string() : it->second;
}

// The address member of the entry, as deploy-vrx posted it; the answer is the element itself.
[[nodiscard]] Result<std::string> entryAddress(const vrx::Vrx& session, const std::string& href) {
    // The cookie goes only where the entry points were allowed to take it.
    if (session.Scheme == "https" && !href.starts_with("https:")) {
        return Fail("the server names the entry " + JsonQuote(href) + ", not an https address");
    }
    const http::Response response = TRY(session.GetHttp(href));
    if (response.status != 200) {
        return Fail("reading " + JsonQuote(href) + " answered " + std::to_string(response.status));
    }
    const auto document = nlohmann::json::parse(response.body, nullptr, false);
    if (!document.is_object() || !document.contains("address") || !document["address"].is_string()) {
        return Fail("the entry " + JsonQuote(href) + " holds no address");
    }
    return document["address"].get<std::string>();
}

[[nodiscard]] CheckResult entryLine(const vrx::Vrx& session, const std::string& domainName,
                                    const std::string& azureAddress) {
    auto entry = session.FindExternalActiveDirectory(domainName);
    if (!entry) {
        if (IsNotFound(entry.error())) {
            return CheckWarn(ManagementEntryCheck, "no entry named " + JsonQuote(domainName), "run deploy-vrx");
        }
        return CheckFail(ManagementEntryCheck, "cannot be looked up: " + entry.error().Text(),
                         "look at the management server");
    }
    auto address = entryAddress(session, hrefOf(*entry));
    if (!address) {
        return CheckFail(ManagementEntryCheck, "cannot be read: " + address.error().Text(),
                         "look at the management server");
    }
    return EntryAddressLine(domainName, *address, azureAddress);
}

}  // namespace

CheckResult EntryAddressLine(const std::string& entryName, const std::string& entryAddress,
                             const std::string& azureAddress) {
    const std::string entry = "the entry " + JsonQuote(entryName) + " points at " + JsonQuote(entryAddress);
    if (azureAddress.empty()) {
        return CheckWarn(ManagementEntryCheck, entry + "; Azure reports no secure-LDAP address",
                         "compare again once the managed domain has one: quenda status --wait");
    }
    if (entryAddress == azureAddress) return CheckOk(ManagementEntryCheck, entry + ", as Azure reports");
    return CheckWarn(ManagementEntryCheck, entry + "; Azure reports " + JsonQuote(azureAddress),
                     "set " + azureAddress + " as its address on the management server");
}

std::vector<CheckResult> ManagementLines(const ConfigStore& config, const std::string& domainName,
                                         const std::string& azureAddress) {
    auto session = SignInManagementServer(config);
    if (!session) return {session.error()};
    std::vector<CheckResult> lines = {entryLine(*session, domainName, azureAddress)};
    if (auto signedOut = SignOutManagementServer(*session)) lines.push_back(std::move(*signedOut));
    return lines;
}

}  // namespace quenda
