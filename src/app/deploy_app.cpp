#include "app/handlers.hpp"
#include "azure/azure_cli.hpp"
#include "core/config_store.hpp"

namespace quenda {

// Signs in when needed and registers the application with its service principal. It stays
// signed in afterwards, and an application created before a failed later step stays too.
HandlerResult DeployAppHandler(const std::vector<std::string>&) {
    AzureCLI& cli = AzureCLIInstance();
    if (!cli.IsLogin) {
        if (auto signedIn = cli.Login(); !signedIn) return MainFatal(signedIn.error().Text());
    }
    if (auto app = cli.CreateApp(ConfigStoreInstance().GetString("APP_NAME")); !app) return MainFatal(app.error().Text());
    if (auto sp = cli.CreateSP(ConfigStoreInstance().GetString("APP_NAME")); !sp) return MainFatal(sp.error().Text());
    return {};
}

}  // namespace quenda
