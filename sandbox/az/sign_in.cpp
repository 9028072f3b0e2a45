#include "az/sign_in.hpp"

#include <fmt/format.h>

#include <cctype>
#include <iostream>
#include <random>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

std::string displayNameOf(const std::string& login) {
    const std::string configured = ConfiguredDisplayName();
    if (!configured.empty()) return configured;
    std::string local = login.substr(0, login.find('@'));
    std::string out;
    bool upper = true;
    for (char c : local) {
        if (c == '.' || c == '_' || c == '-') {
            out += ' ';
            upper = true;
        } else {
            out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return out;
}

json subscriptionsOf(const std::string& login) {
    auto subscription = [&login](const char* id, const char* name, bool isDefault) {
        return json{{"cloudName", "AzureCloud"},
                    {"homeTenantId", SandboxTenantId},
                    {"id", id},
                    {"isDefault", isDefault},
                    {"managedByTenants", json::array()},
                    {"name", name},
                    {"state", "Enabled"},
                    {"tenantId", SandboxTenantId},
                    {"user", {{"name", login}, {"type", "user"}}}};
    };
    json list = json::array({subscription(SandboxSubscriptionId, "Sandbox subscription", true)});
    // The one that holds the tenant's other managed domain.
    if (!OtherTenantDomain().empty()) {
        list.push_back(subscription(SandboxSecondSubscriptionId, "Sandbox subscription 2", false));
    }
    return list;
}

}  // namespace

int Login(Call& call) {
    const std::string name = call.Get("--username");
    const std::string password = call.Get("--password");
    const std::optional<std::string> only = OnlySignInPassword();
    if (password.empty() || (only && password != *only)) {
        return Call::Fail(
            "AADSTS50126: Error validating credentials due to invalid username or password.\n"
            "Trace ID: 5a4db0c5-0000-4000-8000-trace0000000 (sandbox)");
    }
    json& users = call.Doc()["users"];
    if (FindBy(users, "userPrincipalName", name) == nullptr) {
        users.push_back({{"id", call.State().NewId()}, {"userPrincipalName", name}, {"displayName", displayNameOf(name)}});
    }
    call.Doc()["account"] = {{"user", name}};
    if (call.Mode() == Dialect::Graph) {
        // Current releases talk on standard error even when the sign-in works.
        std::cerr << "WARNING: Authentication with username and password in the command line is strongly "
                     "discouraged. Use one of the recommended authentication methods based on your requirements.\n";
    }
    return call.Emit(subscriptionsOf(name));
}

int Logout(Call& call) {
    if (call.Doc()["account"].is_null()) return Call::Fail("There are no active accounts.");
    call.Doc()["account"] = nullptr;
    return 0;
}

int AccountShow(Call& call) {
    const std::string user = call.Doc()["account"]["user"].get<std::string>();
    return call.Emit(subscriptionsOf(user)[0]);
}

int AccountList(Call& call) { return call.Emit(subscriptionsOf(call.Doc()["account"]["user"].get<std::string>())); }

int AccessToken(Call& call) {
    std::random_device random;
    const std::string token = fmt::format("sandbox.{:08x}{:08x}{:08x}", random(), random(), random());
    return call.Emit({{"accessToken", token},
                      {"expiresOn", "2099-01-01 00:00:00.000000"},
                      {"subscription", SandboxSubscriptionId},
                      {"tenant", SandboxTenantId},
                      {"tokenType", "Bearer"}});
}

}  // namespace quenda::sandbox
