#include "config/setting_warnings.hpp"

#include "config/config_file.hpp"
#include "support/fixtures/process/scoped_env.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quenda {
namespace {

const std::string NoBoolean =
    ", which is no boolean: it reads as false (true is 1, t, T, TRUE, true or True; false is 0, f, F, FALSE, false "
    "or False)";

TEST(FileSettingWarnings, NamesUnknownKeysAndUnreadableBooleansInEveryFormat) {
    struct Case {
        const char* name;
        const char* format;
        std::string text;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"typos at the top and in a section", "yaml",
         "DOMIAN_NAME: aadds.example.com\nVRX:\n  IP_ADRESS: 203.0.113.10\n  PORT: 8082\n",
         {"ignoring unknown setting \"DOMIAN_NAME\" in P; did you mean DOMAIN_NAME?",
          "ignoring unknown setting \"VRX.IP_ADRESS\" in P; did you mean VRX.IP_ADDRESS?"}},
        {"booleans in words quenda does not read", "yaml",
         "CREATE_GROUPS_VRX: yes\nLOGGER_JSON_FORMAT: on\nSTATUS_WAIT: True\n",
         {"CREATE_GROUPS_VRX in P is \"yes\"" + NoBoolean, "LOGGER_JSON_FORMAT in P is \"on\"" + NoBoolean}},
        {"a TOML table", "toml", "[VRX]\nIP_ADRESS = \"h\"\nKEY = \"k\"\n",
         {"ignoring unknown setting \"VRX.IP_ADRESS\" in P; did you mean VRX.IP_ADDRESS?"}},
        {"an HCL block", "hcl", "VRX {\n  IP_ADRESS = \"h\"\n}\nLOGGER_JSON_FORMAT = \"on\"\n",
         {"LOGGER_JSON_FORMAT in P is \"on\"" + NoBoolean,
          "ignoring unknown setting \"VRX.IP_ADRESS\" in P; did you mean VRX.IP_ADDRESS?"}},
        {"an INI section in lower case", "ini", "[vrx]\nip_adress = h\n",
         {"ignoring unknown setting \"vrx.ip_adress\" in P; did you mean VRX.IP_ADDRESS?"}},
        {"flat dotted names", "properties", "VRX.IP_ADRESS=h\nVRX.PORT=1\n",
         {"ignoring unknown setting \"VRX.IP_ADRESS\" in P; did you mean VRX.IP_ADDRESS?"}},
        // The environment's spelling of a dotted key is no key in a file.
        {"a shell name in a file", "env", "VRX_PORT=9000\n",
         {"ignoring unknown setting \"VRX_PORT\" in P; did you mean VRX.PORT?"}},
        {"known keys in any case, nested or flat", "json",
         R"({"domain_name": "a", "Vrx": {"Port": 1}, "app": {"url": "u"}, "VRX.KEY": "k", "templateName": "t",
             "CREATE_GROUPS_VRX": "T", "STATUS_WAIT": 0, "LOGGER_JSON_FORMAT": false,
             "DOMAIN_SERVICES_VNET_NAME": "yes"})",
         {}},
        {"an empty section is no key", "yaml", "VRX:\nDOMAIN_NAME: a\n", {}},
        {"a boolean key holding a list or a table", "json",
         R"({"STATUS_WAIT": [true], "LOGGER_JSON_FORMAT": {"on": 1}})",
         {"LOGGER_JSON_FORMAT in P is a table" + NoBoolean, "STATUS_WAIT in P is a list" + NoBoolean}},
        {"a boolean key left empty reads its default", "yaml", "CREATE_GROUPS_VRX:\n", {}},
        // One line whatever the name holds.
        {"a name with a line feed, far from every key", "json", R"({"BAD\nNAME": 1, "COLOUR": 2})",
         {"ignoring unknown setting \"BAD\\nNAME\" in P", "ignoring unknown setting \"COLOUR\" in P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = ParseConfigText(c.text, c.format);
        ASSERT_TRUE(document) << document.error().Text();
        EXPECT_EQ(FileSettingWarnings(*document, "P"), c.want);
    }
}

TEST(EnvironmentSettingWarnings, OnlyBooleansAreCheckedThere) {
    testing::ScopedEnv groups("CREATE_GROUPS_VRX", "yes");
    testing::ScopedEnv json("LOGGER_JSON_FORMAT", "TRUE");
    testing::ScopedEnv wait("STATUS_WAIT", "");  // empty is unset
    testing::ScopedEnv typo("DOMIAN_NAME", "aadds.example.com");
    EXPECT_EQ(EnvironmentSettingWarnings(),
              std::vector<std::string>{"CREATE_GROUPS_VRX in the environment is \"yes\"" + NoBoolean});
}

TEST(NearestConfigKey, OffersTheKeyMeantOrNone) {
    struct Case {
        const char* typed;
        const char* want;
    };
    const Case cases[] = {
        {"DOMIAN_NAME", "DOMAIN_NAME"},
        {"vrx.ip_adress", "VRX.IP_ADDRESS"},
        {"VRX_PORT", "VRX.PORT"},
        {"APP_URL", "app.url"},
        {"LOGER_JSON_FORMAT", "LOGGER_JSON_FORMAT"},
        {"VRX.KEYS", "VRX.KEY"},
        {"COLOUR", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(NearestConfigKey(c.typed), c.want);
    }
}

}  // namespace
}  // namespace quenda
