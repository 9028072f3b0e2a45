#include "app/init_config.hpp"

#include "azure/azure_cli.hpp"
#include "core/config_file.hpp"
#include "core/config_store.hpp"
#include "core/config_watcher.hpp"
#include "core/home_directory.hpp"
#include "core/main_logger.hpp"
#include "core/process_exit.hpp"
#include "core/std_streams.hpp"

#include <filesystem>
#include <system_error>

namespace quenda {

namespace {

// The key table's defaults. app.url's host is from the range reserved for documentation,
// so an unconfigured run can never point an application at someone's real server.
void installDefaults(ConfigStore& store) {
    store.SetDefault("AZURE_ADMIN_LOGIN_NAME", "");
    store.SetDefault("APP_NAME", "");
    store.SetDefault("AZURE_ADMIN_LOGIN_PASSWORD", "");
    store.SetDefault("RESOURCE_GROUP", "halvern-vrx-integration");
    store.SetDefault("LOCATION", "westeurope");
    store.SetDefault("DOMAIN_SERVICES_VNET_NAME", "domain-services-vnet");
    store.SetDefault("DOMAIN_SERVICES_VNET_ADDRESS_PREFIX", "10.0.0.0/16");
    store.SetDefault("DOMAIN_SERVICES_SUBNET_NAME", "domain-services-subnet");
    store.SetDefault("DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX", "10.0.0.0/24");
    store.SetDefault("LOGGER_JSON_FORMAT", false);
    store.SetDefault("DEPLOYMENT_TEMPLATE", "/app/azure_vrx_template.json");
    store.SetDefault("SCIM_TEMPLATE", "/app/scim_template.json");
    store.SetDefault("PARAMETERS_PATH", "/tmp");
    store.SetDefault("CREATE_GROUPS_VRX", false);
    store.SetDefault("VRX.PORT", "8082");
    store.SetDefault("VRX.API_VERSION", "6.7");
    // Plain HTTP is what the management server speaks by default; https verifies its certificate
    // against the system's trusted certificates and those of VRX.CA_FILE.
    store.SetDefault("VRX.SCHEME", "http");
    store.SetDefault("VRX.CA_FILE", "");
    store.SetDefault("app.url", "https://192.0.2.10");
    store.SetDefault("GRAPH_BASE_ADDRESS", "https://graph.microsoft.com");
    store.SetDefault("AZ_CLI_DIALECT", "classic");
    store.SetDefault("AZURE_LOGIN_MODE", "password");
}

// The first "deployment.<ext>" that exists in the home directory; empty when none. An entry
// that is there but leads nowhere (a dangling or looping link) does not count, but it is
// reported as the same path named with --config would be, since the user meant it.
std::filesystem::path findInHome(const std::filesystem::path& home) {
    for (auto extension : ConfigExtensions) {
        auto candidate = home / ("deployment." + std::string(extension));
        std::error_code ec;
        if (std::filesystem::exists(candidate, ec)) return candidate;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) continue;
        if (auto document = ReadConfigFile(candidate); !document) {
            PlainLoggerInstance().Print("ignoring config file " + candidate.string() + ": " + document.error().Text());
        }
    }
    return {};
}

void applyLogFormat() { MainLoggerInstance().SetJson(ConfigStoreInstance().GetBool("LOGGER_JSON_FORMAT")); }

}  // namespace

void initConfig(const std::string& cfgFile, bool watchFile) {
    ConfigStore& store = ConfigStoreInstance();
    installDefaults(store);

    std::filesystem::path file = cfgFile;
    if (file.empty()) {
        auto home = HomeDirectory();
        if (!home) {
            WriteStdout(home.error().Text() + "\n");
            ExitProcess(1);
        }
        file = findInHome(*home);
    }

    store.EnableEnvironment();

    if (!file.empty()) {
        if (auto document = ReadConfigFile(file); !document) {
            // The run goes on without the file, but never silently: a typo in the name or the
            // content would otherwise deploy with the defaults.
            PlainLoggerInstance().Print("ignoring config file " + file.string() + ": " + document.error().Text());
        } else {
            store.ReplaceFileLayer(std::move(*document));
            if (watchFile) {
                auto read = [file] { return ReadConfigFile(file); };
                auto apply = [](nlohmann::json document) {
                    ConfigStoreInstance().ReplaceFileLayer(std::move(document));
                };
                auto watcher = ConfigWatcher::Start(file, read, apply, applyLogFormat);
                if (!watcher) PlainLoggerInstance().Fatal(watcher.error().Text());
                store.AttachWatcher(std::move(*watcher));
            }
        }
    }

    applyLogFormat();
    MainLoggerInstance().SetOutput(1);
    AzureCLIInstance().IsLogin = false;
}

}  // namespace quenda
