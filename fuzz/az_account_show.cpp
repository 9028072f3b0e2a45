// `az account show`'s answer: the tenant and the subscription the sign-in line names. What is
// read comes from a JSON object, and written again with this system's own quoting, among
// members it does not read, reads the same.

#include "fuzz_target.hpp"

#include "base/json_text.hpp"
#include "check/az_checks.hpp"

#include <nlohmann/json.hpp>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    using fuzz::Require;
    const std::string_view answer = fuzz::AsText(data, size);
    std::optional<AzAccount> account;
    try {
        account = ParseAzAccount(answer);
    } catch (...) {
        Require(false, "no exception escapes");
    }
    if (!account) return 0;
    Require(nlohmann::json::parse(answer, nullptr, false).is_object(), "an account comes from a JSON object");
    const std::string written = R"({"environmentName": "AzureCloud", "name": )" + JsonQuote(account->subscriptionName) +
                                R"(, "user": {"name": "x", "type": "user"}, "tenantId": )" +
                                JsonQuote(account->tenantId) + "}";
    const auto again = ParseAzAccount(written);
    Require(again && again->tenantId == account->tenantId && again->subscriptionName == account->subscriptionName,
            "written again, it reads the same");
    return 0;
}
