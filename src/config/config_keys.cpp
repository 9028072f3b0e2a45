#include "config/config_keys.hpp"

#include "base/ascii_case.hpp"
#include "config/config_store.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quenda {

namespace {

// A boolean key (one whose default is a boolean) takes TrueWords and FalseWords; any other word
// reads as false, with a line on standard error that says so. A dotted key is read in the
// environment under its ShellVariableName too, which the help names where a user looks for it.
//
// app.url's host is from the range reserved for documentation, so an unconfigured run can never
// point an application at someone's real server.
constexpr ConfigKey Keys[] = {
    {.name = "AZURE_ADMIN_LOGIN_NAME", .fallback = TextDefault(""), .help = "Azure administrator's user name"},
    {.name = "AZURE_ADMIN_LOGIN_PASSWORD",
     .fallback = TextDefault(""),
     .secret = true,
     .help = "that administrator's password (asked for when empty)"},
    {.name = "APP_NAME", .fallback = TextDefault(""), .help = "display name of the Azure AD application"},
    {.name = "app.url",
     .fallback = TextDefault("https://192.0.2.10"),
     .help = "home page and reply address of the application; APP_URL in a shell's environment"},
    {.name = "RESOURCE_GROUP", .fallback = TextDefault("halvern-vrx-integration"), .help = "Azure resource group"},
    {.name = "LOCATION", .fallback = TextDefault("westeurope"), .help = "Azure region"},
    {.name = "DOMAIN_NAME", .help = "DNS name of the managed domain"},
    {.name = "DOMAIN_SERVICES_VNET_NAME", .fallback = TextDefault("domain-services-vnet"), .help = "deployment parameter"},
    {.name = "DOMAIN_SERVICES_VNET_ADDRESS_PREFIX", .fallback = TextDefault("10.0.0.0/16"), .help = "deployment parameter"},
    {.name = "DOMAIN_SERVICES_SUBNET_NAME",
     .fallback = TextDefault("domain-services-subnet"),
     .help = "deployment parameter"},
    {.name = "DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX",
     .fallback = TextDefault("10.0.0.0/24"),
     .help = "deployment parameter"},
    {.name = "NGINX_PUBLIC_IP_ADDRESS", .help = "public address of the management server"},
    {.name = "PFX_CERTIFICATE_BASE64", .secret = true, .help = "the line printed by generate-ssl-cert"},
    {.name = "PFX_CERTIFICATE_PASSWORD", .secret = true, .help = "the PFX's password"},
    {.name = "PFX_CERTIFICATE_EXPIRY_DAYS", .help = "validity of a generated certificate in days"},
    {.name = "DEPLOYMENT_TEMPLATE", .fallback = TextDefault("/app/azure_vrx_template.json"), .help = "ARM template file"},
    {.name = "SCIM_TEMPLATE", .fallback = TextDefault("/app/scim_template.json"), .help = "SCIM schema template file"},
    {.name = "PARAMETERS_PATH",
     .fallback = TextDefault("/tmp"),
     .help = "directory of the temporary deployment-parameters file"},
    {.name = "CREATE_GROUPS_VRX", .fallback = BoolDefault(false), .help = "what --create-groups sets: true or false"},
    {.name = "CHECK_OUTPUT", .fallback = TextDefault("text"), .help = "what check's --output sets: text or json"},
    {.name = "STATUS_OUTPUT", .fallback = TextDefault("text"), .help = "what status's --output sets: text or json"},
    {.name = "STATUS_WAIT", .fallback = BoolDefault(false), .help = "what status's --wait sets: true or false"},
    // A new managed domain "can take up to an hour" to be provisioned, and secure LDAP comes after.
    {.name = "STATUS_TIMEOUT",
     .fallback = TextDefault("90m"),
     .help = "what status's --timeout sets: how long --wait waits (45s, 30m, 2h, 1h30m; a bare number: minutes)"},
    // Only the certificate of a running domain changes: minutes, not the hour of a deployment.
    {.name = "RENEW_CERT_TIMEOUT",
     .fallback = TextDefault("30m"),
     .help = "what renew-cert's --timeout sets: how long to wait for Azure to serve the new certificate"},
    {.name = "SECURE_LDAP_PORT",
     .fallback = TextDefault("636"),
     .help = "Azure serves secure LDAP on 636; another port only for a test endpoint"},
    {.name = "VRX.IP_ADDRESS",
     .help = "host name or address of the management server; VRX_IP_ADDRESS in a shell's environment"},
    {.name = "VRX.PORT", .fallback = TextDefault("8082"), .help = "port of its REST interface; VRX_PORT likewise"},
    {.name = "VRX.API_VERSION",
     .fallback = TextDefault("6.7"),
     .help = "version segment of its REST paths; VRX_API_VERSION likewise"},
    {.name = "VRX.KEY", .secret = true, .help = "access key sent at sign-in; VRX_KEY likewise"},
    // Plain HTTP is what the management server speaks by default; https verifies its certificate
    // against the system's trusted certificates and those of VRX.CA_FILE.
    {.name = "VRX.SCHEME", .fallback = TextDefault("http"), .help = "http or https; VRX_SCHEME likewise"},
    {.name = "VRX.CA_FILE",
     .fallback = TextDefault(""),
     .help = "with https: PEM file of extra trusted certificates; VRX_CA_FILE likewise"},
    {.name = "LOGGER_JSON_FORMAT", .fallback = BoolDefault(false), .help = "log lines as JSON: true or false"},
    {.name = "GRAPH_BASE_ADDRESS",
     .fallback = TextDefault("https://graph.microsoft.com"),
     .help = "Microsoft Graph's base address"},
    // Both default to what works with today's az and Azure; each explicit value keeps its own
    // behaviour (src/azure/az_settings.hpp).
    {.name = "AZ_CLI_DIALECT",
     .fallback = TextDefault("auto"),
     .help = "which argument lists az is given: auto (as az version's release takes), classic or graph"},
    {.name = "AZURE_LOGIN_MODE",
     .fallback = TextDefault("auto"),
     .help = "how quenda signs in to az: auto (az's own session if it has one, else password), password or session"},
};

constexpr std::size_t SecretCount = std::ranges::count_if(Keys, [](const ConfigKey& key) { return key.secret; });

constexpr std::array<std::string_view, SecretCount> SecretNames = [] {
    std::array<std::string_view, SecretCount> names{};
    std::size_t next = 0;
    for (const ConfigKey& key : Keys) {
        if (key.secret) names[next++] = key.name;
    }
    return names;
}();

// Secrets in the environment under the name a shell can export as well: built here, at compile
// time, so the names children are denied live as long as the process whatever ends it.
constexpr bool hasShellName(const ConfigKey& key) { return key.name.find('.') != std::string_view::npos; }

constexpr std::size_t ShellNamedSecretChars = [] {
    std::size_t chars = 0;
    for (const ConfigKey& key : Keys) {
        if (key.secret && hasShellName(key)) chars += key.name.size();
    }
    return chars;
}();

constexpr std::size_t ShellNamedSecretCount =
    std::ranges::count_if(Keys, [](const ConfigKey& key) { return key.secret && hasShellName(key); });

// The shell's names of the dotted secrets, one after another ("VRX_KEY...").
constexpr std::array<char, ShellNamedSecretChars> ShellNamedSecretText = [] {
    std::array<char, ShellNamedSecretChars> text{};
    std::size_t next = 0;
    for (const ConfigKey& key : Keys) {
        if (!key.secret || !hasShellName(key)) continue;
        for (char c : key.name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            text[next++] = c == '.' ? '_' : c;
        }
    }
    return text;
}();

constexpr std::array<std::string_view, SecretCount + ShellNamedSecretCount> SecretVariables = [] {
    std::array<std::string_view, SecretCount + ShellNamedSecretCount> names{};
    std::size_t next = 0;
    std::size_t offset = 0;
    for (const ConfigKey& key : Keys) {
        if (!key.secret) continue;
        names[next++] = key.name;
        if (!hasShellName(key)) continue;
        names[next++] = std::string_view(ShellNamedSecretText.data() + offset, key.name.size());
        offset += key.name.size();
    }
    return names;
}();

}  // namespace

std::span<const ConfigKey> ConfigKeys() { return Keys; }

std::span<const std::string_view> SecretConfigKeyNames() { return SecretNames; }

std::span<const std::string_view> SecretVariableNames() { return SecretVariables; }

const ConfigKey* FindConfigKey(std::string_view name) {
    const std::string lower = AsciiLower(name);
    for (const ConfigKey& key : Keys) {
        if (AsciiLower(key.name) == lower) return &key;
    }
    return nullptr;
}

void InstallKeyDefaults(ConfigStore& store) {
    for (const ConfigKey& key : Keys) {
        switch (key.fallback.kind) {
            case KeyDefault::Kind::None:
                break;
            case KeyDefault::Kind::Text:
                store.SetDefault(key.name, key.fallback.text);
                break;
            case KeyDefault::Kind::Boolean:
                store.SetDefault(key.name, key.fallback.boolean);
                break;
        }
    }
}

}  // namespace quenda
