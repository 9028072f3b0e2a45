#include "config/config_store.hpp"
#include "support/fixtures/process/scoped_env.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenda {
namespace {

using testing::ScopedEnv;

class ConfigStoreTest : public ::testing::Test {
protected:
    ConfigStore store;
};

TEST_F(ConfigStoreTest, LayersAreLookedUpHighestFirst) {
    ScopedEnv env("QUENDA_TEST_KEY", "from-env");
    store.EnableEnvironment();
    store.SetDefault("QUENDA_TEST_KEY", "from-default");
    EXPECT_EQ(store.GetString("QUENDA_TEST_KEY"), "from-env");

    store.ReplaceFileLayer({{"QUENDA_TEST_KEY", "from-file"}});
    EXPECT_EQ(store.GetString("QUENDA_TEST_KEY"), "from-env") << "environment outranks the file";

    store.SetFlag("quenda_test_key", "from-flag");
    EXPECT_EQ(store.GetString("QUENDA_TEST_KEY"), "from-flag");

    store.Set("Quenda_Test_Key", "from-program");
    EXPECT_EQ(store.GetString("quenda_test_key"), "from-program");
}

TEST_F(ConfigStoreTest, FileOutranksDefaultsAndEnvironmentNeedsEnabling) {
    ScopedEnv env("QUENDA_TEST_KEY", "from-env");
    store.SetDefault("QUENDA_TEST_KEY", "from-default");
    store.ReplaceFileLayer({{"quenda_test_key", "from-file"}});
    EXPECT_EQ(store.GetString("QUENDA_TEST_KEY"), "from-file");
}

TEST_F(ConfigStoreTest, EmptyEnvironmentVariableCountsAsUnset) {
    ScopedEnv env("DOMAIN_NAME", "");
    store.EnableEnvironment();
    store.ReplaceFileLayer({{"DOMAIN_NAME", "corp.example.com"}});
    EXPECT_EQ(store.GetString("DOMAIN_NAME"), "corp.example.com");
}

TEST_F(ConfigStoreTest, EnvironmentNameIsTheUpperCaseKeyWithItsDot) {
    ScopedEnv port("VRX.PORT", "9443");
    ScopedEnv url("APP.URL", "https://203.0.113.7");
    store.EnableEnvironment();
    store.ReplaceFileLayer({{"VRX", {{"PORT", 8082}}}});
    EXPECT_EQ(store.GetString("VRX.PORT"), "9443");
    EXPECT_EQ(store.GetString("app.url"), "https://203.0.113.7");
}

TEST_F(ConfigStoreTest, ADottedKeyIsAlsoReadUnderTheNameAShellCanExport) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        const char* key;
        const char* want;
    };
    const Case cases[] = {
        {"the shell's name alone", {{"VRX_PORT", "9443"}}, "VRX.PORT", "9443"},
        {"app.url as APP_URL", {{"APP_URL", "https://203.0.113.7"}}, "app.url", "https://203.0.113.7"},
        {"the dotted name wins", {{"VRX.PORT", "1"}, {"VRX_PORT", "2"}}, "VRX.PORT", "1"},
        {"an empty dotted name is not set", {{"VRX.PORT", ""}, {"VRX_PORT", "2"}}, "VRX.PORT", "2"},
        {"an empty shell name is not set either", {{"VRX_PORT", ""}}, "VRX.PORT", "from-file"},
        {"neither", {}, "app.url", "from-file"},
    };
    store.EnableEnvironment();
    store.ReplaceFileLayer({{"VRX", {{"PORT", "from-file"}}}, {"app", {{"url", "from-file"}}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const char* name : {"VRX.PORT", "VRX_PORT", "APP.URL", "APP_URL"}) {
            auto value = c.env.find(name);
            env.push_back(std::make_unique<ScopedEnv>(
                name, value == c.env.end() ? std::nullopt : std::optional<std::string>(value->second)));
        }
        EXPECT_EQ(store.GetString(c.key), c.want);
    }
}

TEST_F(ConfigStoreTest, DottedKeysReadNestedOrFlatInAnyCase) {
    store.ReplaceFileLayer({{"vrx", {{"Port", 8082}}}, {"Vrx.Api_Version", "7.1"}, {"domain_name", "a.example"}});
    EXPECT_EQ(store.GetString("VRX.PORT"), "8082");
    EXPECT_EQ(store.GetString("VRX.API_VERSION"), "7.1");
    EXPECT_EQ(store.GetString("DOMAIN_NAME"), "a.example");
    EXPECT_EQ(store.GetString("VRX.KEY"), "");
}

TEST_F(ConfigStoreTest, EntryWithoutValueLeavesTheKeyToTheDefaults) {
    store.SetDefault("LOCATION", "westeurope");
    store.SetDefault("VRX.PORT", "8082");
    store.ReplaceFileLayer({{"LOCATION", nullptr}, {"VRX", {{"PORT", nullptr}}}});
    EXPECT_EQ(store.GetString("LOCATION"), "westeurope");
    EXPECT_EQ(store.GetString("VRX.PORT"), "8082");
}

TEST_F(ConfigStoreTest, ReplacingTheFileLayerDropsOldValues) {
    store.ReplaceFileLayer({{"A", "1"}, {"B", "2"}});
    store.ReplaceFileLayer({{"A", "3"}});
    EXPECT_EQ(store.GetString("A"), "3");
    EXPECT_EQ(store.GetString("B"), "");
}

TEST_F(ConfigStoreTest, ConvertsValuesOnRead) {
    struct Case {
        const char* name;
        nlohmann::json value;
        std::string wantText;
        bool wantBool;
        std::int64_t wantInt;
    };
    const Case cases[] = {
        {"absent", nullptr, "", false, 0},
        {"file integer", 8082, "8082", true, 8082},
        {"file boolean true", true, "true", true, 1},
        {"file boolean false", false, "false", false, 0},
        {"file float", 1.5, "1.5", true, 1},
        {"text 1", "1", "1", true, 1},
        {"text t", "t", "t", true, 0},
        {"text True", "True", "True", true, 0},
        {"text TRUE", "TRUE", "TRUE", true, 0},
        {"text yes is false", "yes", "yes", false, 0},
        {"text tRuE is false", "tRuE", "tRuE", false, 0},
        {"hexadecimal", "0x10", "0x10", false, 16},
        {"octal", "010", "010", false, 8},
        {"negative decimal", "-42", "-42", false, -42},
        {"not a number", "12abc", "12abc", false, 0},
        {"bad octal digit", "09", "09", false, 0},
        {"overflow", "99999999999999999999", "99999999999999999999", false, 0},
        {"blank around number", " 5", " 5", false, 0},
        {"list reads as its JSON text", nlohmann::json::array({1, "a"}), R"([1,"a"])", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.resetForTest();
        // Numbers and lists only come from files; the reading rules are the same for every layer.
        if (!c.value.is_null()) store.ReplaceFileLayer({{"K", c.value}});
        EXPECT_EQ(store.GetString("K"), c.wantText);
        EXPECT_EQ(store.GetBool("K"), c.wantBool);
        EXPECT_EQ(store.GetInt("K"), c.wantInt);
    }
}

TEST_F(ConfigStoreTest, EnvironmentTextIsConverted) {
    ScopedEnv env("LOGGER_JSON_FORMAT", "yes");
    store.EnableEnvironment();
    EXPECT_FALSE(store.GetBool("LOGGER_JSON_FORMAT"));
    ::setenv("LOGGER_JSON_FORMAT", "1", 1);
    EXPECT_TRUE(store.GetBool("LOGGER_JSON_FORMAT"));
}

}  // namespace
}  // namespace quenda
