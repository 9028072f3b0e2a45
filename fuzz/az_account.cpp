// The account az works in, as `az account show` and `az login` print it, and the one line that
// names it on standard error. What is read comes from JSON and, written again with this system's
// own quoting among members it does not read, reads the same.

#include "fuzz_target.hpp"

#include "azure/az_account.hpp"
#include "base/json_text.hpp"

#include <nlohmann/json.hpp>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    using fuzz::Require;
    const std::string_view text = fuzz::AsText(data, size);
    std::optional<AzAccount> account;
    try {
        account = ParseAzAccount(text);
    } catch (...) {
        Require(false, "no exception escapes");
    }
    Require(!account || !account->tenantId.empty(), "an account is always in a tenant");
    const std::string line = ActingInLine("deploy-azure", account, text);
    Require(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
            "whatever az printed, the line stays one line");
    if (!account) return 0;
    Require(!nlohmann::json::parse(text, nullptr, false).is_discarded(), "an account comes from JSON");
    const std::string written = R"({"environmentName": "AzureCloud", "id": )" + JsonQuote(account->subscriptionId) +
                                R"(, "name": )" + JsonQuote(account->subscriptionName) +
                                R"(, "user": {"name": )" + JsonQuote(account->userName) +
                                R"(, "type": "user"}, "tenantId": )" + JsonQuote(account->tenantId) + "}";
    const auto again = ParseAzAccount(written);
    Require(again && again->tenantId == account->tenantId && again->subscriptionName == account->subscriptionName &&
                again->subscriptionId == account->subscriptionId && again->userName == account->userName,
            "written again, it reads the same");
    return 0;
}
