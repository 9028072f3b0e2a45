#pragma once

#include <string>

namespace quenda {

// Prepares the configuration store and the main logger before a handler runs: defaults,
// the configuration file (cfgFile, else "deployment.<ext>" in the home directory), the
// environment layer, the file watcher (unless watchFile is false), the log format and output, and
// the Azure sign-in state. Ends the process when no home directory can be found.
void initConfig(const std::string& cfgFile, bool watchFile = true);

}  // namespace quenda
