#include "app/handlers.hpp"
#include "generate_ssl_cert/generate_ssl_cert_workflow.hpp"

namespace quenda {

HandlerResult GenerateSslCertHandler(const std::vector<std::string>&) { return RunGenerateSslCert(); }

}  // namespace quenda
