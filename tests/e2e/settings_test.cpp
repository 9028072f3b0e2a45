// Black-box runs of the built binary against mistaken settings: each mistake is one line on
// standard error, and standard output carries exactly what it would without them.

#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace settings_e2e {
namespace {

// The lines of text without the plain logger's date and time.
std::vector<std::string> messagesOf(const std::string& text) {
    std::vector<std::string> messages;
    std::istringstream lines(text);
    static const std::regex stamped(R"(^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} (.*)$)");
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        messages.push_back(std::regex_match(line, match, stamped) ? match[1].str() : "unstamped: " + line);
    }
    return messages;
}

TEST(SettingsE2eTest, MistakenSettingsAreOneLineEachOnStandardErrorAndNothingOnStandardOutput) {
    testing::TempDir home;
    const auto file = home.Write("deployment.yaml",
                                 "DOMIAN_NAME: aadds.example.com\n"
                                 "CREATE_GROUPS_VRX: yes\n"
                                 "VRX:\n"
                                 "  IP_ADRESS: 203.0.113.10\n"
                                 "  PORT: 8082\n");
    auto run = [&](std::vector<std::string> args) {
        testing::RunRequest request;
        request.program = testing::QuendaBinary();
        request.args = std::move(args);
        request.env = {{"HOME", home.Path().string()}, {"LOGGER_JSON_FORMAT", "on"}, {"NO_COLOR", std::nullopt}};
        return testing::RunBinary(request);
    };

    // help reads the configuration first; --help does not, so its output is the one to expect.
    auto r = run({"help", "deploy-app"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, run({"deploy-app", "--help"}).out);
    const std::string noBoolean =
        ", which is no boolean: it reads as false (true is 1, t, T, TRUE, true or True; false is 0, f, F, FALSE, "
        "false or False)";
    EXPECT_EQ(messagesOf(r.err),
              (std::vector<std::string>{
                  "LOGGER_JSON_FORMAT in the environment is \"on\"" + noBoolean,
                  "CREATE_GROUPS_VRX in " + file.string() + " is \"yes\"" + noBoolean,
                  "ignoring unknown setting \"DOMIAN_NAME\" in " + file.string() + "; did you mean DOMAIN_NAME?",
                  "ignoring unknown setting \"VRX.IP_ADRESS\" in " + file.string() + "; did you mean VRX.IP_ADDRESS?",
              }));
}

}  // namespace
}  // namespace settings_e2e
}  // namespace quenda
