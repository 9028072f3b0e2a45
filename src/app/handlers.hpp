#pragma once
// The subcommands' handlers. Each receives the positional words left after the flags
// (all of them ignore them) and returns its failure; Execute writes the fatal line and exits.

#include "app/handler_result.hpp"

#include <string>
#include <vector>

namespace quenda {

[[nodiscard]] HandlerResult CheckHandler(const std::vector<std::string>& args);
[[nodiscard]] HandlerResult DeployAzureHandler(const std::vector<std::string>& args);
[[nodiscard]] HandlerResult DeployAppHandler(const std::vector<std::string>& args);
[[nodiscard]] HandlerResult DeployVrxHandler(const std::vector<std::string>& args);
[[nodiscard]] HandlerResult GenerateSslCertHandler(const std::vector<std::string>& args);
[[nodiscard]] HandlerResult RenewCertHandler(const std::vector<std::string>& args);
[[nodiscard]] HandlerResult StatusHandler(const std::vector<std::string>& args);

}  // namespace quenda
