#include "config/config_keys.hpp"

#include "support/binaries/build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace quenda {
namespace {

std::string readSource(const std::string& relative) {
    std::ifstream in(testing::SourceDir() + "/" + relative);
    EXPECT_TRUE(in) << "cannot read " << relative << " (is QUENDA_SOURCE_DIR set?)";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The operator's guide's table of keys: each row's key and the rest of its row.
std::map<std::string, std::string> guideKeyRows() {
    std::map<std::string, std::string> rows;
    std::istringstream guide(readSource("doc/configuration.md"));
    static const std::regex row(R"(^\| `([A-Za-z0-9_.]+)` \|(.*)$)");
    std::smatch match;
    for (std::string line; std::getline(guide, line);) {
        if (std::regex_match(line, match, row)) rows[match[1]] = match[2];
    }
    return rows;
}

TEST(ConfigKeys, TheGuideTableListsExactlyTheKeysWithTheirDefaults) {
    auto rows = guideKeyRows();
    std::set<std::string> documented;
    for (const auto& [name, row] : rows) documented.insert(name);
    std::set<std::string> known;
    for (const ConfigKey& key : ConfigKeys()) {
        known.insert(std::string(key.name));
        SCOPED_TRACE(key.name);
        if (key.fallback.kind == KeyDefault::Kind::Text && !key.fallback.text.empty()) {
            EXPECT_NE(rows[std::string(key.name)].find(key.fallback.text), std::string::npos)
                << "doc/configuration.md does not give the default " << key.fallback.text;
        }
        if (key.fallback.kind == KeyDefault::Kind::Boolean) {
            EXPECT_NE(rows[std::string(key.name)].find(key.fallback.boolean ? "true" : "false"), std::string::npos);
        }
    }
    EXPECT_EQ(documented, known);
}

TEST(ConfigKeys, TheManualPageAndTheExampleNameEveryKey) {
    std::string manual = std::regex_replace(readSource("doc/quenda.1"), std::regex(R"(\\-)"), "-");
    std::string example = readSource("packaging/deployment.yaml.example");
    for (const ConfigKey& key : ConfigKeys()) {
        SCOPED_TRACE(key.name);
        EXPECT_NE(manual.find(key.name), std::string::npos) << "the manual page does not name it";
        // The example writes a dotted key nested under its section: only the last part is a key there.
        std::string last(key.name.substr(key.name.rfind('.') + 1));
        EXPECT_TRUE(std::regex_search(example, std::regex("(^|\n) *" + std::regex_replace(last, std::regex(R"(\.)"), R"(\.)") + ":")))
            << "the example configuration does not set it";
    }
}

TEST(ConfigKeys, SecretsAreTheKeysThatHoldPasswordsAndKeys) {
    std::set<std::string_view> secrets(SecretConfigKeyNames().begin(), SecretConfigKeyNames().end());
    EXPECT_EQ(secrets, (std::set<std::string_view>{"AZURE_ADMIN_LOGIN_PASSWORD", "PFX_CERTIFICATE_PASSWORD",
                                                   "PFX_CERTIFICATE_BASE64", "VRX.KEY"}));
    // A dotted secret is also read under the name a shell can export: children are denied both.
    std::set<std::string_view> variables(SecretVariableNames().begin(), SecretVariableNames().end());
    EXPECT_EQ(variables, (std::set<std::string_view>{"AZURE_ADMIN_LOGIN_PASSWORD", "PFX_CERTIFICATE_PASSWORD",
                                                     "PFX_CERTIFICATE_BASE64", "VRX.KEY", "VRX_KEY"}));
    // Children's environments are filtered by variable name, which is the key in upper case.
    for (std::string_view name : secrets) {
        EXPECT_TRUE(std::ranges::none_of(name, [](char c) { return std::islower(static_cast<unsigned char>(c)); }))
            << name;
    }
}

}  // namespace
}  // namespace quenda
