// Black-box runs of the built binary: help, command-line errors and exit statuses.

#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace command_line_e2e {
namespace {

class CommandLineE2eTest : public ::testing::Test {
protected:
    testing::RunResult run(std::vector<std::string> args) {
        testing::RunRequest request;
        request.program = testing::QuendaBinary();
        request.args = std::move(args);
        request.env = {{"HOME", home.Path().string()}, {"LOGGER_JSON_FORMAT", std::nullopt}};
        return testing::RunBinary(request);
    }

    testing::TempDir home;
};

TEST_F(CommandLineE2eTest, RootAloneShowsHelpAndFailsWithoutReadingConfiguration) {
    // A broken file would be reported if the configuration were read.
    home.Write("deployment.json", "{");
    auto r = run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Deployment application is used to deploy", 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with("for more information about a command.\nsubcommand is required\n")) << r.out;
}

TEST_F(CommandLineE2eTest, HelpFlagsShowHelpAndSucceedWithoutReadingConfiguration) {
    home.Write("deployment.json", "{");
    for (auto args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"deploy-vrx", "-h"}}) {
        SCOPED_TRACE(args[0]);
        auto r = run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Usage:\n"), std::string::npos);
    }
    EXPECT_EQ(run({"deploy-vrx", "-h"}).out.rfind("allow all required configurations to a Halvern VRX instance", 0), 0u);
}

TEST_F(CommandLineE2eTest, HelpCommandReadsConfigurationFirst) {
    home.Write("deployment.json", "{");
    auto r = run({"help", "deploy-vrx"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("ignoring config file " + (home.Path() / "deployment.json").string()), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.rfind("allow all required configurations", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("  quenda deploy-vrx [flags]\n"), std::string::npos);
}

TEST_F(CommandLineE2eTest, HelpCommandEndsTheRunWhenNoHomeDirectoryCanBeFound) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user the user database does not know";
    // No HOME, and a user id with no entry in the user database.
    testing::RunRequest request;
    request.program = "setpriv";
    request.args = {"--reuid=54321", "--regid=54321", "--clear-groups", testing::QuendaBinary(), "help", "deploy-vrx"};
    request.env = {{"HOME", std::nullopt}};
    auto r = testing::RunBinary(request);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("cannot find the home directory: ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "nothing but the error: " << r.out;
}

TEST_F(CommandLineE2eTest, HelpWithAnUnknownTopic) {
    auto r = run({"help", "nope"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Unknown help topic \"nope\"\nUsage:\n  quenda [command]\n", 0), 0u) << r.err;
}

TEST_F(CommandLineE2eTest, UnknownCommand) {
    auto r = run({"deploy"});
    EXPECT_EQ(r.exitCode, 1);
    const std::string message =
        "unknown command \"deploy\" for \"quenda\"\n\nDid you mean this?\n\tdeploy-app\n\tdeploy-azure\n\tdeploy-vrx\n";
    EXPECT_EQ(r.err, "Error: " + message + "\nRun 'quenda --help' for usage.\n");
    EXPECT_EQ(r.out, message + "\n");
}

TEST_F(CommandLineE2eTest, UnknownFlag) {
    home.Write("deployment.json", "{");
    auto r = run({"deploy-vrx", "--nope"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "unknown flag: --nope\n");
    EXPECT_EQ(r.err.rfind("Error: unknown flag: --nope\nUsage:\n  quenda deploy-vrx [flags]\n\nFlags:\n", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("ignoring config file"), std::string::npos) << "no configuration read";
}

TEST_F(CommandLineE2eTest, ConfigBeforeOrAfterTheCommandIsTheSame) {
    auto named = home.Write("named.json", "not json");
    for (auto args : std::vector<std::vector<std::string>>{{"--config", named.string(), "help", "deploy-app"},
                                                           {"help", "deploy-app", "--config", named.string()},
                                                           {"help", "--config=" + named.string(), "deploy-app"}}) {
        auto r = run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.err.find("ignoring config file " + named.string() + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.out.rfind("Create azure App and configure it\n", 0), 0u) << r.out;
    }
}

// The version of the changelog's latest entry, which the package carries too.
std::string changelogVersion() {
    std::ifstream changelog(testing::SourceDir() + "/packaging/changelog");
    std::string title;
    std::getline(changelog, title);
    std::smatch match;
    EXPECT_TRUE(std::regex_search(title, match, std::regex(R"(^quenda \(([^)]+)\))"))) << title;
    return match[1];
}

TEST_F(CommandLineE2eTest, VersionFlagAndCommandNameThePackagesVersionWithoutReadingConfiguration) {
    home.Write("deployment.json", "{");
    const std::regex line("quenda version " + std::regex_replace(changelogVersion(), std::regex(R"(\.)"), R"(\.)") +
                          R"(( \(commit [0-9a-f]{7,}(-modified)?\))?\n)");
    const std::vector<std::vector<std::string>> runs = {
        {"--version"}, {"version"}, {"--config", "/nowhere.json", "version"}};
    for (const auto& args : runs) {
        SCOPED_TRACE(args.back());
        auto r = run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
        EXPECT_EQ(r.err, "") << "no configuration read";
    }
    EXPECT_EQ(run({"--version"}).out, run({"version"}).out);
    EXPECT_NE(run({"--help"}).out.find("  version           Print the version of quenda\n"), std::string::npos);
}

TEST_F(CommandLineE2eTest, VersionThatCannotBeWrittenFails) {
    testing::RunRequest request;
    request.program = "sh";
    request.args = {"-c", "exec \"$0\" --version >/dev/full", testing::QuendaBinary()};
    auto r = testing::RunBinary(request);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Failed to write to standard output, No space left on device\n");
}

}  // namespace
}  // namespace command_line_e2e
}  // namespace quenda
