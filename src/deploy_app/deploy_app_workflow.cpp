#include "deploy_app/deploy_app_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"
#include "core/main_logger.hpp"

namespace quenda {

WorkflowEnd RunDeployApp() {
    AzureCLI& cli = AzureCLIInstance();
    if (!cli.IsLogin) {
        if (auto signedIn = cli.Login(); !signedIn) return MainFatal(signedIn.error().Text());
    }
    // Before anything is made, so that a run in the wrong tenant can be stopped in time. An
    // application belongs to the tenant, in no resource group.
    PlainLoggerInstance().Print(ActingInLine("deploy-app", cli.SignedInAccount(), ""));
    ConfigStore& config = ConfigStoreInstance();
    if (auto created = cli.CreateApp(config.GetString("APP_NAME")); !created) return MainFatal(created.error().Text());
    if (auto created = cli.CreateSP(config.GetString("APP_NAME")); !created) return MainFatal(created.error().Text());
    return {};
}

}  // namespace quenda
