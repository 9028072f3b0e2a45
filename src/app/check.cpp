#include "app/handlers.hpp"
#include "check/check_workflow.hpp"

namespace quenda {

HandlerResult CheckHandler(const std::vector<std::string>&) { return RunCheck(); }

}  // namespace quenda
