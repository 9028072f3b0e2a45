#pragma once
// The subcommands' handlers. Each receives the positional words left after the flags
// (all four ignore them) and ends the process itself when it fails.

#include <string>
#include <vector>

namespace quenda {

void DeployAzureHandler(const std::vector<std::string>& args);
void DeployAppHandler(const std::vector<std::string>& args);
void DeployVrxHandler(const std::vector<std::string>& args);
void GenerateSslCertHandler(const std::vector<std::string>& args);

}  // namespace quenda
