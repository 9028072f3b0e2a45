#include "app/handlers.hpp"
#include "cert/cert_workflow.hpp"
#include "cert/ssl_cert_generator.hpp"
#include "core/config_store.hpp"
#include "core/process_exit.hpp"

#include <unistd.h>

namespace quenda {

// Each failed step is logged and the run goes on, so the user sees every failure at once;
// the exit status still tells a script that no certificate came out.
void GenerateSslCertHandler(const std::vector<std::string>&) {
    ConfigStore& config = ConfigStoreInstance();
    int status = 0;
    {
        SSLCertGenerator generator(config.GetInt("PFX_CERTIFICATE_EXPIRY_DAYS"), config.GetString("DOMAIN_NAME"),
                                   config.GetString("PFX_CERTIFICATE_PASSWORD"));
        status = RunCertWorkflow(generator, STDOUT_FILENO);
    }  // ExitProcess skips destructors: the generator's must have run before it.
    if (status != 0) ExitProcess(status);
}

}  // namespace quenda
