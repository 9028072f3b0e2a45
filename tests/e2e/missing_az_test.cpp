// Black-box runs of every subcommand that runs az, on a PATH without az: the fatal line is the
// sign-in's own, which does not say why; the hint on standard error says what to install.

#include "core/log_format.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/settings/sample_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace missing_az_e2e {
namespace {

const std::string Hint =
    "hint: az was not found on PATH (cannot run \"az\": No such file or directory): install the Azure CLI, or put "
    "its folder on PATH";

TEST(MissingAzTest, EverySubcommandThatRunsAzSaysToInstallIt) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string mode;
        std::string fatal;    // the run's last line, on the stream it goes to
        bool fatalOnStderr;   // the plain logger's (after the hint), else the main logger's on standard output
    };
    const std::string signIn = "failed in executing the azure login command";
    const Case cases[] = {
        {"deploy-app", {"deploy-app"}, "password", signIn, false},
        {"deploy-azure", {"deploy-azure"}, "password", signIn, false},
        {"deploy-vrx", {"deploy-vrx"}, "password", signIn, false},
        {"status", {"status"}, "password", signIn, true},
        {"renew-cert", {"renew-cert"}, "password", signIn + "; the managed domain keeps its certificate", true},
        // With the administrator's own session the fatal line names the start failure; the hint says what to do.
        {"deploy-app, session", {"deploy-app"}, "session", "cannot run \"az\": No such file or directory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir home;
        home.Write("deployment.json",
                   testing::ConfigJsonText(testing::SampleConfig({{"AZURE_LOGIN_MODE", c.mode}})));
        testing::RunRequest request;
        request.program = testing::QuendaBinary();
        request.args = c.args;
        request.clearEnvironment = true;
        request.env["HOME"] = home.Path().string();
        request.env["PATH"] = "/nonexistent";
        const testing::RunResult result = RunBinary(request);

        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        // Plain lines: date and time, then the message.
        std::vector<std::string> err;
        for (size_t start = 0; start < result.err.size();) {
            const size_t end = result.err.find('\n', start);
            const std::string line = result.err.substr(start, end - start);
            err.push_back(line.size() > 20 ? line.substr(20) : line);
            start = end == std::string::npos ? result.err.size() : end + 1;
        }
        std::vector<std::string> wantErr = {Hint};
        if (c.fatalOnStderr) wantErr.push_back(c.fatal);
        EXPECT_EQ(err, wantErr) << result.err;
        if (c.fatalOnStderr) {
            EXPECT_EQ(result.out, "");
        } else {
            EXPECT_NE(result.out.find("level=fatal msg=" + QuoteLogValue(c.fatal)), std::string::npos) << result.out;
            EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
        }
        EXPECT_EQ(result.err.find(testing::SampleValue("AZURE_ADMIN_LOGIN_PASSWORD")), std::string::npos);
    }
}

}  // namespace
}  // namespace missing_az_e2e
}  // namespace quenda
