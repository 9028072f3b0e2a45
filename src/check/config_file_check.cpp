#include "check/config_file_check.hpp"

#include "base/json_text.hpp"
#include "config/config_file.hpp"

namespace quenda {

CheckResult CheckConfigurationFile(const ConfigFileSource& source, const std::string& home) {
    constexpr const char* Check = "configuration file";
    if (source.path.empty()) {
        std::string names;
        for (std::string_view extension : ConfigExtensions) {
            names += (names.empty() ? "" : ",") + std::string(extension);
        }
        return CheckWarn(Check,
                         "none read: no deployment.{" + names + "} in " +
                             (home.empty() ? std::string("the home directory") : JsonQuote(home)),
                         "every setting comes from the environment and the defaults; put them in such a file, or name "
                         "one with --config");
    }
    if (!source.unreadable.empty()) {
        return CheckFail(Check, JsonQuote(source.path) + " was not read: " + source.unreadable,
                         "mend it: until then every setting comes from the environment and the defaults");
    }
    return CheckOk(Check, "read " + JsonQuote(source.path));
}

}  // namespace quenda
