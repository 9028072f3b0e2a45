#pragma once
// The deployment-parameters file that `az group deployment create` reads: the template's
// inputs from the configuration store, written as JSON to a new owner-only file.

#include "base/error.hpp"

#include <map>
#include <string>
#include <vector>

namespace quenda {

inline constexpr const char* ParametersSchemaUrl =
    "https://schema.management.azure.com/schemas/2015-01-01/deploymentParameters.json#";
inline constexpr const char* ParametersContentVersion = "1.0.0.0";

// Parameter name -> its members (only "value" in practice). std::map keeps both levels in
// ascending byte order, which is the order the file is written in.
using ParameterEntries = std::map<std::string, std::map<std::string, std::string>>;

// One parameters document. Fields are written in declaration order.
struct Parameters {
    std::string Schema;          // "$schema"
    std::string ContentVersion;  // "contentVersion"
    ParameterEntries Parameters;  // "parameters"

    // Stores {"value": value} under name, replacing any earlier entry of that name.
    void AddParameter(const std::string& name, const std::string& value);

    // The document as written to the file: one member a line, indented one blank per level,
    // no line feed after the final brace.
    [[nodiscard]] std::string JsonText() const;

    // Writes JsonText() to path: created when absent (0644 less the umask), else truncated,
    // keeping its permissions.
    [[nodiscard]] Result<> ToJson(const std::string& path) const;
};

// The nine template parameters the parameters file passes, in the order they are added; a
// template must declare each of them and may require no other.
[[nodiscard]] std::vector<std::string> DeploymentParameterNames();

// Writes the nine template parameters of the domain-services deployment to a new file
// "parameters_*.json" under PARAMETERS_PATH (empty: TMPDIR, else /tmp) and returns its path.
// The file holds the PFX and its password: it is 0600 from its creation, and the caller
// removes it once `az` has read it. On failure no file is left behind.
[[nodiscard]] Result<std::string> GenerateParameters();

}  // namespace quenda
