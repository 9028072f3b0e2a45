#include "status/management_line.hpp"

#include "management/management_sign_in.hpp"
#include "base/json_text.hpp"

namespace quenda {
namespace {

[[nodiscard]] std::string hrefOf(const vrx::StringMap& element) {
    auto it = element.find("href");
    return it == element.end() ? std::string() : it->second;
}

[[nodiscard]] CheckResult entryLine(const vrx::Vrx& session, const std::string& domainName,
                                    const std::string& azureAddress) {
    auto entry = session.FindExternalActiveDirectory(domainName);
    if (!entry) {
        if (vrx::IsNotFound(entry.error())) {
            return CheckWarn(ManagementEntryCheck, "no entry named " + JsonQuote(domainName), "run deploy-vrx");
        }
        return CheckFail(ManagementEntryCheck, "cannot be looked up: " + entry.error().Text(),
                         "look at the management server");
    }
    auto address = session.ActiveDirectoryServerAddress(hrefOf(*entry));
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
