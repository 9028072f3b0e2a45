#pragma once
// The settings quenda would otherwise pass over in silence: a name in the configuration file
// that it does not know (a typo deploys with the default), and a boolean written in a word that
// it does not read as one (which reads as false). Each is one line for standard error; the
// values are read as ever, the lines only say so.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quenda {

// The lines for a parsed configuration file (as ReadConfigFile gives it), named by path in each
// line: one for each entry whose name, dotted when it stands in a section, is no key (with the
// nearest key, when one is near), and one for each boolean key whose value is no boolean word.
[[nodiscard]] std::vector<std::string> FileSettingWarnings(const nlohmann::json& document, std::string_view path);

// The lines for the boolean keys whose environment variable holds no boolean word. The
// environment holds much besides quenda's settings, so its names are not checked.
[[nodiscard]] std::vector<std::string> EnvironmentSettingWarnings();

// The key nearest to a name that is none, by edit distance with case ignored; empty when no key
// is near enough to be what was meant.
[[nodiscard]] std::string_view NearestConfigKey(std::string_view name);

}  // namespace quenda
