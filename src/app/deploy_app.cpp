#include "app/handlers.hpp"
#include "azure/azure_cli.hpp"
#include "core/config_store.hpp"
#include "core/main_logger.hpp"

namespace quenda {

// Signs in when needed and registers the application with its service principal. It stays
// signed in afterwards, and an application created before a failed later step stays too.
void DeployAppHandler(const std::vector<std::string>&) {
    AzureCLI& cli = AzureCLIInstance();
    MainLogger& log = MainLoggerInstance();
    if (!cli.IsLogin) {
        if (auto signedIn = cli.Login(); !signedIn) log.Fatal(signedIn.error().Text());
    }
    if (auto app = cli.CreateApp(ConfigStoreInstance().GetString("APP_NAME")); !app) log.Fatal(app.error().Text());
    if (auto sp = cli.CreateSP(ConfigStoreInstance().GetString("APP_NAME")); !sp) log.Fatal(sp.error().Text());
}

}  // namespace quenda
