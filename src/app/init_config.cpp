#include "app/init_config.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_file.hpp"
#include "config/config_keys.hpp"
#include "config/config_store.hpp"
#include "config/config_watcher.hpp"
#include "config/home_directory.hpp"
#include "config/setting_warnings.hpp"
#include "core/main_logger.hpp"
#include "core/process_exit.hpp"
#include "core/std_streams.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace quenda {

namespace {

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

// On standard error, never standard output: a script reads the PFX line or the checklist there.
void warnAbout(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) PlainLoggerInstance().Print(line);
}

}  // namespace

void initConfig(const std::string& cfgFile, bool watchFile) {
    ConfigStore& store = ConfigStoreInstance();
    InstallKeyDefaults(store);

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
    warnAbout(EnvironmentSettingWarnings());

    if (!file.empty()) {
        if (auto document = ReadConfigFile(file); !document) {
            // The run goes on without the file, but never silently: a typo in the name or the
            // content would otherwise deploy with the defaults.
            PlainLoggerInstance().Print("ignoring config file " + file.string() + ": " + document.error().Text());
            store.SetFileSource({file.string(), document.error().Text()});
        } else {
            store.SetFileSource({file.string(), {}});
            warnAbout(FileSettingWarnings(*document, file.string()));
            store.ReplaceFileLayer(std::move(*document));
            if (watchFile) {
                auto read = [file] { return ReadConfigFile(file); };
                // Each read of the file is told of its mistakes, an edit's new ones included.
                auto apply = [file](nlohmann::json document) {
                    warnAbout(FileSettingWarnings(document, file.string()));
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
