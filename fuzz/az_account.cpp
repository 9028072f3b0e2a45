// The account az works in, as `az account show` and `az login` print it, and the one line that
// names it on standard error.

#include "fuzz_target.hpp"

#include "azure/az_account.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = quenda::fuzz::AsText(data, size);
    const std::optional<quenda::AzAccount> account = quenda::ParseAzAccount(text);
    quenda::fuzz::Require(!account || !account->tenantId.empty(), "an account is always in a tenant");
    const std::string line = quenda::ActingInLine("deploy-azure", account, text);
    quenda::fuzz::Require(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
                          "whatever az printed, the line stays one line");
    return 0;
}
