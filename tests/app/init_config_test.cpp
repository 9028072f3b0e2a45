#include "app/init_config.hpp"

#include "config/config_store.hpp"
#include "core/main_logger.hpp"
#include "support/fixtures/output/captured_plain_log.hpp"
#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/settings/watcher_steps.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quenda {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

class InitConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) oldHome = h;
        ::setenv("HOME", home.Path().c_str(), 1);
        ::unsetenv("LOGGER_JSON_FORMAT");
        ::unsetenv("DOMAIN_NAME");
        ConfigStoreInstance().resetForTest();
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        MainLoggerInstance().resetForTest();
        ::setenv("HOME", oldHome.c_str(), 1);
    }

    // Runs initConfig and returns what it wrote to standard error.
    std::string init(const std::string& cfgFile = "") {
        CaptureStderr();
        initConfig(cfgFile);
        return GetCapturedStderr();
    }

    testing::TempDir home;
    std::string oldHome;
};

TEST_F(InitConfigTest, InstallsDefaultsWithoutAnyFile) {
    EXPECT_EQ(init(), "") << "no file in the home directory is no news";
    auto& store = ConfigStoreInstance();
    EXPECT_EQ(store.GetString("RESOURCE_GROUP"), "halvern-vrx-integration");
    EXPECT_EQ(store.GetString("LOCATION"), "westeurope");
    EXPECT_EQ(store.GetString("VRX.PORT"), "8082");
    EXPECT_EQ(store.GetString("VRX.API_VERSION"), "6.7");
    EXPECT_EQ(store.GetString("VRX.SCHEME"), "http");
    EXPECT_EQ(store.GetString("VRX.CA_FILE"), "");
    EXPECT_EQ(store.GetString("PARAMETERS_PATH"), "/tmp");
    EXPECT_EQ(store.GetString("DEPLOYMENT_TEMPLATE"), "/app/azure_vrx_template.json");
    EXPECT_EQ(store.GetString("SCIM_TEMPLATE"), "/app/scim_template.json");
    EXPECT_EQ(store.GetString("app.url").rfind("https://", 0), 0u);
    EXPECT_FALSE(store.GetBool("LOGGER_JSON_FORMAT"));
    EXPECT_FALSE(store.GetBool("CREATE_GROUPS_VRX"));
    EXPECT_EQ(store.GetString("VRX.KEY"), "");
    EXPECT_EQ(store.GetInt("PFX_CERTIFICATE_EXPIRY_DAYS"), 0);
    EXPECT_FALSE(store.IsWatching());
    EXPECT_EQ(store.FileSource().path, "");  // for check's line: none was read
}

TEST_F(InitConfigTest, FirstExtensionInOrderWinsInTheHomeDirectory) {
    home.Write("deployment.yaml", "DOMAIN_NAME: from-yaml\n");
    home.Write("deployment.json", R"({"DOMAIN_NAME": "from-json"})");
    home.Write("deployment.ini", "[VRX]\nPORT = 9000\n");
    EXPECT_EQ(init(), "");
    EXPECT_EQ(ConfigStoreInstance().GetString("DOMAIN_NAME"), "from-json");
    EXPECT_EQ(ConfigStoreInstance().GetString("VRX.PORT"), "8082");
    EXPECT_TRUE(ConfigStoreInstance().IsWatching());
    EXPECT_EQ(ConfigStoreInstance().FileSource().path, (home.Path() / "deployment.json").string());
    EXPECT_EQ(ConfigStoreInstance().FileSource().unreadable, "");
}

TEST_F(InitConfigTest, NamedFileIsReadInsteadOfTheHomeDirectory) {
    home.Write("deployment.json", R"({"DOMAIN_NAME": "from-home"})");
    auto named = home.Write("elsewhere/settings.toml", "DOMAIN_NAME = \"from-toml\"\n[VRX]\nPORT = 9443\n");
    EXPECT_EQ(init(named.string()), "");
    EXPECT_EQ(ConfigStoreInstance().GetString("DOMAIN_NAME"), "from-toml");
    EXPECT_EQ(ConfigStoreInstance().GetString("VRX.PORT"), "9443");
}

TEST_F(InitConfigTest, UnusableFileIsReportedAndTheRunGoesOnWithDefaults) {
    home.Write("deployment.json", R"({"RESOURCE_GROUP": "from-home"})");
    struct Case {
        const char* name;
        std::string file;
        std::string content;
    };
    const Case cases[] = {
        {"unknown extension", "settings.conf", "RESOURCE_GROUP=x\n"},
        {"malformed content", "settings.json", "{\"RESOURCE_GROUP\": "},
        {"missing file", "missing.yaml", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStoreInstance().resetForTest();
        auto path = home.Path() / c.file;
        if (!c.content.empty()) home.Write(c.file, c.content);
        std::string err = init(path.string());
        EXPECT_NE(err.find("ignoring config file " + path.string() + ": "), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Neither the named file nor the home directory's file was read.
        EXPECT_EQ(ConfigStoreInstance().GetString("RESOURCE_GROUP"), "halvern-vrx-integration");
        EXPECT_FALSE(ConfigStoreInstance().IsWatching());
        // check names it, and why it was not read, as the line above does.
        const ConfigFileSource source = ConfigStoreInstance().FileSource();
        EXPECT_EQ(source.path, path.string());
        EXPECT_NE(err.find(source.unreadable), std::string::npos) << source.unreadable;
        EXPECT_NE(source.unreadable, "");
    }
}

TEST_F(InitConfigTest, MalformedHomeFileIsReported) {
    auto file = home.Write("deployment.yaml", "key: [unclosed\n");
    std::string err = init();
    EXPECT_NE(err.find("ignoring config file " + file.string() + ": "), std::string::npos) << err;
}

// A deployment.* entry that is there but cannot be read (a link to nothing, a link loop) is
// reported once, as the same path named with --config would be; the next one is then used.
TEST_F(InitConfigTest, BrokenLinkInTheHomeDirectoryIsReportedAndTheNextFileUsed) {
    struct Case {
        const char* name;
        std::string entry;
        std::string target;
        std::string cause;
    };
    const Case cases[] = {
        {"dangling", "deployment.json", "nowhere.json", "cannot read: No such file or directory"},
        {"loop", "deployment.toml", "deployment.toml", "cannot read: Too many levels of symbolic links"},
    };
    home.Write("deployment.yaml", "DOMAIN_NAME: from-yaml\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStoreInstance().resetForTest();
        auto entry = home.Path() / c.entry;
        std::filesystem::create_symlink(c.target, entry);
        std::string err = init();
        EXPECT_NE(err.find("ignoring config file " + entry.string() + ": " + c.cause + "\n"), std::string::npos)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(ConfigStoreInstance().GetString("DOMAIN_NAME"), "from-yaml");
        std::filesystem::remove(entry);
    }
}

TEST_F(InitConfigTest, EnvironmentLayerIsOnAfterwards) {
    home.Write("deployment.json", R"({"DOMAIN_NAME": "from-file", "LOCATION": "northeurope"})");
    ::setenv("LOCATION", "eastus", 1);
    ::setenv("DOMAIN_NAME", "", 1);
    EXPECT_EQ(init(), "");
    EXPECT_EQ(ConfigStoreInstance().GetString("LOCATION"), "eastus");
    EXPECT_EQ(ConfigStoreInstance().GetString("DOMAIN_NAME"), "from-file");
    ::unsetenv("LOCATION");
}

TEST_F(InitConfigTest, LogFormatFollowsTheWatchedFile) {
    auto file = home.Write("deployment.json", R"({"LOGGER_JSON_FORMAT": true})");
    testing::WatcherSteps steps;
    EXPECT_EQ(init(), "");
    CaptureStdout();
    MainLoggerInstance().Info("first");
    std::ofstream(file, std::ios::trunc) << R"({"LOGGER_JSON_FORMAT": false})";
    // Waiting for the end of the watcher's batch means the change handler ran after the reload.
    EXPECT_TRUE(steps.WaitUntil([] { return !ConfigStoreInstance().GetBool("LOGGER_JSON_FORMAT"); }));
    MainLoggerInstance().Info("second");
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind(R"({"level":"info","msg":"first","time":)", 0), 0u) << out;
    EXPECT_NE(out.find("level=info msg=second\n"), std::string::npos) << out;
}

TEST_F(InitConfigTest, SettingMistakesAreToldOnStandardErrorAtEachReadOfTheFile) {
    auto file = home.Write("deployment.yaml", "DOMIAN_NAME: aadds.example.com\nCREATE_GROUPS_VRX: yes\n");
    testing::ScopedEnv json("LOGGER_JSON_FORMAT", "on");
    testing::WatcherSteps steps;
    testing::CapturedPlainLog plain;
    CaptureStdout();
    EXPECT_EQ(init(), "");
    const std::string noBoolean = ", which is no boolean: it reads as false (true is 1, t, T, TRUE, true or True; "
                                  "false is 0, f, F, FALSE, false or False)";
    EXPECT_EQ(plain.Messages(),
              (std::vector<std::string>{
                  "LOGGER_JSON_FORMAT in the environment is \"on\"" + noBoolean,
                  "CREATE_GROUPS_VRX in " + file.string() + " is \"yes\"" + noBoolean,
                  "ignoring unknown setting \"DOMIAN_NAME\" in " + file.string() + "; did you mean DOMAIN_NAME?"}));
    // Read exactly as ever.
    EXPECT_FALSE(ConfigStoreInstance().GetBool("CREATE_GROUPS_VRX"));
    EXPECT_EQ(ConfigStoreInstance().GetString("DOMAIN_NAME"), "");

    // The file read again after an edit is told of what it holds now; the environment is not
    // read again.
    std::ofstream(file, std::ios::trunc) << "DOMAIN_NAME: aadds.example.com\nVRX:\n  IP_ADRESS: 203.0.113.10\n";
    EXPECT_TRUE(steps.WaitUntil([&] { return plain.Messages().size() > 3; }));
    auto messages = plain.Messages();
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages.back(),
              "ignoring unknown setting \"VRX.IP_ADRESS\" in " + file.string() + "; did you mean VRX.IP_ADDRESS?");
    EXPECT_EQ(GetCapturedStdout(), "");
}

}  // namespace
}  // namespace quenda
