#include "app/handlers.hpp"
#include "renew_cert/renew_cert_workflow.hpp"

namespace quenda {

HandlerResult RenewCertHandler(const std::vector<std::string>&) { return RunRenewCert(); }

}  // namespace quenda
