#include "app/handlers.hpp"
#include "generate_ssl_cert/generate_ssl_cert_workflow.hpp"
#include "cert/ssl_cert_generator.hpp"
#include "config/config_store.hpp"

#include <unistd.h>

namespace quenda {

// Each failed step is logged and the run goes on, so the user sees every failure at once;
// the exit status still tells a script that no certificate came out.
HandlerResult GenerateSslCertHandler(const std::vector<std::string>&) {
    ConfigStore& config = ConfigStoreInstance();
    SSLCertGenerator generator(config.GetInt("PFX_CERTIFICATE_EXPIRY_DAYS"), config.GetString("DOMAIN_NAME"),
                               config.GetString("PFX_CERTIFICATE_PASSWORD"));
    if (int status = RunCertWorkflow(generator, STDOUT_FILENO); status != 0) {
        return std::unexpected(EarlyEnd::ExitStatus(status));
    }
    return {};
}

}  // namespace quenda
