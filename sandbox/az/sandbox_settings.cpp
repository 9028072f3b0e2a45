#include "az/sandbox_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace quenda::sandbox {

namespace {

// An empty variable counts as unset, as a shell's `VAR= az ...` means "not this time".
std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// A whole number, or nothing when the variable is unset or holds something else.
std::optional<int> wholeNumber(const char* name) {
    const std::string text = envOr(name, "");
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string SandboxDir() { return envOr("QUENDA_SANDBOX_DIR", ""); }

Dialect SandboxDialect() { return DialectNamed(envOr("QUENDA_SANDBOX_DIALECT", "both")).value_or(Dialect::Both); }

namespace {

bool listed(const char* variable, const std::string& row) {
    std::stringstream list(envOr(variable, ""));
    for (std::string item; std::getline(list, item, ',');) {
        if (item == row) return true;
    }
    return false;
}

}  // namespace

bool RowFailsOnDemand(const std::string& row) { return listed("QUENDA_SANDBOX_FAIL", row); }

bool RowInterruptsOnDemand(const std::string& row) { return listed("QUENDA_SANDBOX_INTERRUPT", row); }

bool RowThrottledOnDemand(const std::string& row) { return listed("QUENDA_SANDBOX_THROTTLE", row); }

std::optional<std::string> OnlySignInPassword() {
    const char* only = std::getenv("QUENDA_SANDBOX_PASSWORD");
    return only == nullptr ? std::nullopt : std::optional<std::string>(only);
}

std::string ConfiguredDisplayName() { return envOr("QUENDA_SANDBOX_DISPLAY_NAME", ""); }

int DeploymentRunningPolls() { return std::stoi(envOr("QUENDA_SANDBOX_RUNNING_POLLS", "3")); }

bool DeploymentsFail() { return envOr("QUENDA_SANDBOX_DEPLOYMENT", "") == "fail"; }

std::string SecureLdapAddress() { return envOr("QUENDA_SANDBOX_LDAPS_ADDRESS", "20.50.0.4"); }

int DomainDeployingShows() { return std::max(0, wholeNumber("QUENDA_SANDBOX_DOMAIN_READY_SHOWS").value_or(0)); }

bool DomainFails() { return envOr("QUENDA_SANDBOX_DOMAIN", "") == "fail"; }

std::string SteeredHealthAlert() {
    const std::string severity = envOr("QUENDA_SANDBOX_HEALTH", "");
    return severity == "warning" || severity == "critical" || severity == "network" ? severity : std::string();
}

std::optional<nlohmann::json> SteeredAlertSeverity() {
    const std::string text = envOr("QUENDA_SANDBOX_HEALTH_SEVERITY", "");
    if (text.empty()) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return nlohmann::json(text);
    return value;
}

std::string SteeredReplicaSetStatus() {
    const std::string status = envOr("QUENDA_SANDBOX_REPLICA_SET", "");
    if (status == "failed") return "Failed";
    if (status == "tearing-down") return "TearingDown";
    return {};
}

std::string SteeredHealthMonitors() {
    const std::string monitors = envOr("QUENDA_SANDBOX_HEALTH_MONITORS", "");
    return monitors == "current" || monitors == "stale" ? monitors : std::string();
}

std::optional<int> CertificateDaysLeft() { return wholeNumber("QUENDA_SANDBOX_CERT_DAYS_LEFT"); }

bool CertificateEndWithoutZone() { return envOr("QUENDA_SANDBOX_CERT_END", "") == "no-zone"; }

int DomainUpdatingShows() { return std::max(0, wholeNumber("QUENDA_SANDBOX_UPDATE_SHOWS").value_or(1)); }

int LagReads() { return std::max(0, wholeNumber("QUENDA_SANDBOX_LAG_READS").value_or(0)); }

bool InstantiationAnswersNotFound() { return envOr("QUENDA_SANDBOX_INSTANTIATE", "") == "not-found"; }

bool UploadsRefused() { return envOr("QUENDA_SANDBOX_UPLOAD", "") == "refuse"; }

bool CertificatesRefusedLater() { return envOr("QUENDA_SANDBOX_CERT_REFUSAL", "") == "later"; }

bool UpdatesConflict() { return envOr("QUENDA_SANDBOX_UPDATE_CONFLICT", "") == "1"; }

bool ConcurrentUpdates() { return envOr("QUENDA_SANDBOX_CONCURRENT_UPDATE", "") == "1"; }

std::chrono::milliseconds CallDelay() {
    const std::string text = envOr("QUENDA_SANDBOX_DELAY_MS", "0");
    long long ms = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (error != std::errc() || end != text.data() + text.size() || ms < 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(ms);
}

std::string OtherTenantDomain() { return envOr("QUENDA_SANDBOX_TENANT_DOMAIN", ""); }

bool OffersDomainServices(const std::string& region) { return !listed("QUENDA_SANDBOX_NO_DOMAIN_SERVICES", region); }

int RegistrationLooks() { return std::max(0, wholeNumber("QUENDA_SANDBOX_REGISTRATION_LOOKS").value_or(0)); }

bool DeploymentsRegisterProviders() { return envOr("QUENDA_SANDBOX_PROVIDER_REGISTRATION", "") != "manual"; }

std::vector<std::string> SteeredDirectoryRoles() {
    std::vector<std::string> roles;
    std::stringstream list(envOr("QUENDA_SANDBOX_DIRECTORY_ROLES", "Global Administrator"));
    for (std::string role; std::getline(list, role, ',');) {
        if (!role.empty()) roles.push_back(role);
    }
    return roles;
}

std::string SteeredAzureRole() { return envOr("QUENDA_SANDBOX_AZURE_ROLE", "Owner"); }

}  // namespace quenda::sandbox
