#include "app/handlers.hpp"
#include "http/tls_probe.hpp"
#include "status/status_workflow.hpp"

namespace quenda {

HandlerResult StatusHandler(const std::vector<std::string>&) { return RunStatus(http::ProbeTls); }

}  // namespace quenda
