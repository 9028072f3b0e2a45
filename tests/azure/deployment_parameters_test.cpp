#include "azure/deployment_parameters.hpp"

#include "config/config_store.hpp"
#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/process/scoped_umask.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quenda {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

[[nodiscard]] unsigned modeOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

[[nodiscard]] std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[nodiscard]] std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using testing::ScopedEnv;
using testing::ScopedUmask;

class GenerateParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigStoreInstance().resetForTest();
        ConfigStoreInstance().Set("PARAMETERS_PATH", dir_.Path().string());
    }
    void TearDown() override { ConfigStoreInstance().resetForTest(); }

    TempDir dir_;
};

// Every value shape that matters at once: surrounding Unicode white space, inner blanks,
// an absent key, and a password needing escapes (and holding "/" which stays).
TEST_F(GenerateParametersTest, WritesTheExactDocumentToANewOwnerOnlyFile) {
    ConfigStore& config = ConfigStoreInstance();
    config.Set("DOMAIN_NAME", "aadds.example.com\n");
    config.Set("LOCATION", " westeurope ");
    config.Set("DOMAIN_SERVICES_VNET_NAME", "domain-services-vnet");
    config.Set("DOMAIN_SERVICES_VNET_ADDRESS_PREFIX", "10.0.0.0/16");
    config.Set("DOMAIN_SERVICES_SUBNET_NAME", "\u3000domain  services\u00a0");
    config.Set("DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX", "10.0.0.0/24");
    config.Set("NGINX_PUBLIC_IP_ADDRESS", "203.0.113.7");
    config.Set("PFX_CERTIFICATE_PASSWORD", "\tp&ss<w>rd\"/\\ ");

    Result<std::string> path = GenerateParameters();
    ASSERT_TRUE(path.has_value()) << path.error().Text();

    const std::string want =
        "{\n"
        " \"$schema\": \"https://schema.management.azure.com/schemas/2015-01-01/deploymentParameters.json#\",\n"
        " \"contentVersion\": \"1.0.0.0\",\n"
        " \"parameters\": {\n"
        "  \"domainName\": {\n"
        "   \"value\": \"aadds.example.com\"\n"
        "  },\n"
        "  \"domainServicesSubnetAddressPrefix\": {\n"
        "   \"value\": \"10.0.0.0/24\"\n"
        "  },\n"
        "  \"domainServicesSubnetName\": {\n"
        "   \"value\": \"domain  services\"\n"
        "  },\n"
        "  \"domainServicesVnetAddressPrefix\": {\n"
        "   \"value\": \"10.0.0.0/16\"\n"
        "  },\n"
        "  \"domainServicesVnetName\": {\n"
        "   \"value\": \"domain-services-vnet\"\n"
        "  },\n"
        "  \"location\": {\n"
        "   \"value\": \"westeurope\"\n"
        "  },\n"
        "  \"pfxBase64\": {\n"
        "   \"value\": \"\"\n"
        "  },\n"
        "  \"pfxPassword\": {\n"
        "   \"value\": \"p\\u0026ss\\u003cw\\u003erd\\\"/\\\\\"\n"
        "  },\n"
        "  \"vrxIpAddress\": {\n"
        "   \"value\": \"203.0.113.7\"\n"
        "  }\n"
        " }\n"
        "}";
    const std::string text = readFile(*path);
    EXPECT_EQ(text, want);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') + 1, 33);
    EXPECT_EQ(modeOf(*path), 0600u);
    EXPECT_EQ(fs::path(*path).parent_path(), dir_.Path());
    EXPECT_TRUE(std::regex_match(fs::path(*path).filename().string(), std::regex("parameters_[A-Za-z0-9]{6}\\.json")))
        << *path;
    // A JSON reader gets the password back unchanged.
    EXPECT_EQ(nlohmann::json::parse(text)["parameters"]["pfxPassword"]["value"], "p&ss<w>rd\"/\\");
}

TEST_F(GenerateParametersTest, TwoRunsMakeTwoFiles) {
    Result<std::string> first = GenerateParameters();
    Result<std::string> second = GenerateParameters();
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(*first, *second);
    EXPECT_EQ(entriesOf(dir_.Path()).size(), 2u);
}

// The mode is set outright: neither a wide nor a narrow umask changes it, and a umask that
// takes the owner's write bit away still leaves a written file.
TEST_F(GenerateParametersTest, ModeIsOwnerOnlyWhateverTheUmask) {
    for (mode_t mask : {mode_t{0}, mode_t{0277}, mode_t{0777}}) {
        SCOPED_TRACE(mask);
        ScopedUmask scoped(mask);
        Result<std::string> path = GenerateParameters();
        ASSERT_TRUE(path.has_value()) << path.error().Text();
        EXPECT_EQ(modeOf(*path), 0600u);
        EXPECT_NE(readFile(*path).find("\"contentVersion\""), std::string::npos);
    }
}

TEST_F(GenerateParametersTest, DirectoryComesFromTheSettingUntrimmedElseTmpdir) {
    const fs::path blankEnded = dir_.Path() / "with blank ";
    fs::create_directory(blankEnded);
    const fs::path tmpdir = dir_.Path() / "tmpdir";
    fs::create_directory(tmpdir);
    ScopedEnv env("TMPDIR", tmpdir.string());

    ConfigStoreInstance().Set("PARAMETERS_PATH", blankEnded.string());
    Result<std::string> inSetting = GenerateParameters();
    ASSERT_TRUE(inSetting.has_value()) << inSetting.error().Text();
    EXPECT_EQ(fs::path(*inSetting).parent_path(), blankEnded);

    ConfigStoreInstance().Set("PARAMETERS_PATH", "");
    Result<std::string> inTmpdir = GenerateParameters();
    ASSERT_TRUE(inTmpdir.has_value()) << inTmpdir.error().Text();
    EXPECT_EQ(fs::path(*inTmpdir).parent_path(), tmpdir);
}

TEST_F(GenerateParametersTest, MissingDirectoryFailsWithTheFileSystemError) {
    const std::string missing = (dir_.Path() / "missing").string();
    ConfigStoreInstance().Set("PARAMETERS_PATH", missing);
    Result<std::string> path = GenerateParameters();
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().Text(), "open " + missing + "/parameters_*.json: No such file or directory");
    EXPECT_TRUE(entriesOf(dir_.Path()).empty());
}

// A file-size limit below the document's size makes the write fail after the file exists.
TEST_F(GenerateParametersTest, FailedWriteRemovesTheFile) {
    ConfigStoreInstance().Set("PFX_CERTIFICATE_BASE64", std::string(4096, 'A'));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Result<std::string> path = GenerateParameters();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(path.has_value());
    EXPECT_TRUE(std::regex_match(path.error().Text(),
                                 std::regex("write .*/parameters_[A-Za-z0-9]{6}\\.json: File too large")))
        << path.error().Text();
    EXPECT_TRUE(entriesOf(dir_.Path()).empty());
}

TEST(ParametersJsonText, MapsAndReplacement) {
    struct Case {
        const char* name;
        Parameters input;
        std::string want;
    };
    Parameters replaced{"s", "v", {}};
    replaced.AddParameter("b", "first");
    replaced.AddParameter("a", "x");
    replaced.AddParameter("b", "second");
    const Case cases[] = {
        {"no parameters", Parameters{"s", "v", {}}, "{\n \"$schema\": \"s\",\n \"contentVersion\": \"v\",\n \"parameters\": {}\n}"},
        {"an entry without members", Parameters{"s", "v", {{"p", {}}}},
         "{\n \"$schema\": \"s\",\n \"contentVersion\": \"v\",\n \"parameters\": {\n  \"p\": {}\n }\n}"},
        // Byte order: upper case sorts before lower case.
        {"sorted by bytes, later value wins", replaced,
         "{\n \"$schema\": \"s\",\n \"contentVersion\": \"v\",\n \"parameters\": {\n"
         "  \"a\": {\n   \"value\": \"x\"\n  },\n  \"b\": {\n   \"value\": \"second\"\n  }\n }\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input.JsonText(), c.want);
    }
}

TEST(ParametersToJson, CreatesWithUmaskedModeOrKeepsTheExistingMode) {
    TempDir dir;
    Parameters document{"s", "v", {}};
    ScopedUmask scoped(027);

    const fs::path fresh = dir.Path() / "fresh.json";
    ASSERT_TRUE(document.ToJson(fresh.string()).has_value());
    EXPECT_EQ(modeOf(fresh), 0640u);
    EXPECT_EQ(readFile(fresh), document.JsonText());

    const fs::path existing = dir.Path() / "existing.json";
    dir.Write("existing.json", std::string(1000, 'x'));
    fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(document.ToJson(existing.string()).has_value());
    EXPECT_EQ(modeOf(existing), 0600u);
    EXPECT_EQ(readFile(existing), document.JsonText());

    const std::string missing = (dir.Path() / "missing" / "p.json").string();
    Result<> failed = document.ToJson(missing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().Text(), "open " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace quenda
