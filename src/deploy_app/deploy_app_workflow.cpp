#include "deploy_app/deploy_app_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "config/config_store.hpp"

namespace quenda {

Result<void> RunDeployApp() {
    AzureCLI& cli = AzureCLIInstance();
    if (!cli.IsLogin) TRY(cli.Login());
    TRY(cli.CreateApp(ConfigStoreInstance().GetString("APP_NAME")));
    TRY(cli.CreateSP(ConfigStoreInstance().GetString("APP_NAME")));
    return {};
}

}  // namespace quenda
