#include "app/command_line.hpp"

#include "app/command_tree.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quenda {
namespace {

TEST(CommandLineTest, ParsesCommandsFlagsAndWords) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string wantCommand;
        std::map<std::string, std::string> wantFlags;
        std::vector<std::string> wantPositional;
        bool wantHelp = false;
    };
    const Case cases[] = {
        {"nothing is the root", {}, "quenda", {}, {}},
        {"root help", {"-h"}, "quenda", {}, {}, true},
        {"extra words are kept for the handler", {"deploy-vrx", "one", "two"}, "deploy-vrx", {}, {"one", "two"}},
        {"password shorthand", {"deploy-vrx", "-u", "s3cret"}, "deploy-vrx", {{"azure-admin-password", "s3cret"}}, {}},
        {"password joined to shorthand", {"deploy-azure", "-usecret"}, "deploy-azure",
         {{"azure-admin-password", "secret"}}, {}},
        {"password with equals", {"deploy-azure", "--azure-admin-password=a=b"}, "deploy-azure",
         {{"azure-admin-password", "a=b"}}, {}},
        {"config before the command", {"--config", "/c.json", "deploy-app"}, "deploy-app", {{"config", "/c.json"}}, {}},
        {"config after the command", {"deploy-app", "--config", "/c.json"}, "deploy-app", {{"config", "/c.json"}}, {}},
        {"password before the command", {"-u", "pw", "deploy-vrx"}, "deploy-vrx", {{"azure-admin-password", "pw"}}, {}},
        {"boolean alone is true", {"deploy-azure", "-g"}, "deploy-azure", {{"create-groups", "true"}}, {}},
        // A boolean never takes the next word: it stays a positional word.
        {"boolean then a loose word", {"deploy-azure", "-g", "false"}, "deploy-azure", {{"create-groups", "true"}},
         {"false"}},
        {"boolean joined false", {"deploy-azure", "--create-groups=false"}, "deploy-azure",
         {{"create-groups", "false"}}, {}},
        {"shorthand boolean joined", {"deploy-azure", "-g=0"}, "deploy-azure", {{"create-groups", "false"}}, {}},
        {"grouped shorthands", {"deploy-azure", "-gu", "pw"}, "deploy-azure",
         {{"create-groups", "true"}, {"azure-admin-password", "pw"}}, {}},
        {"last repeat wins", {"deploy-vrx", "-u", "a", "-u", "b"}, "deploy-vrx", {{"azure-admin-password", "b"}}, {}},
        {"help on a subcommand", {"deploy-vrx", "--help"}, "deploy-vrx", {}, {}, true},
        {"after -- all are words", {"deploy-vrx", "--", "-u", "x"}, "deploy-vrx", {}, {"-u", "x"}},
        {"help command with a topic", {"help", "deploy-vrx"}, "help", {}, {"deploy-vrx"}},
        {"version flag of the root", {"--version"}, "quenda", {{"version", "true"}}, {}},
        {"version command", {"version"}, "version", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = ParseCommandLine(QuendaCommandTree(), c.args);
        ASSERT_TRUE(std::holds_alternative<ParsedCommandLine>(result)) << std::get<CommandLineError>(result).message;
        const auto& parsed = std::get<ParsedCommandLine>(result);
        EXPECT_EQ(parsed.command->word, c.wantCommand);
        EXPECT_EQ(parsed.flags, c.wantFlags);
        EXPECT_EQ(parsed.positional, c.wantPositional);
        EXPECT_EQ(parsed.helpRequested, c.wantHelp);
    }
}

TEST(CommandLineTest, RejectsBadCommandLines) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        CommandLineError::Kind wantKind;
        std::string wantMessage;
    };
    const Case cases[] = {
        {"prefix is no command", {"deploy"}, CommandLineError::Kind::UnknownCommand,
         "unknown command \"deploy\" for \"quenda\"\n\nDid you mean this?\n\tdeploy-app\n\tdeploy-azure\n\tdeploy-vrx\n"},
        {"unknown word without suggestions", {"frobnicate"}, CommandLineError::Kind::UnknownCommand,
         "unknown command \"frobnicate\" for \"quenda\""},
        {"close typo", {"deploy-vrz"}, CommandLineError::Kind::UnknownCommand,
         "unknown command \"deploy-vrz\" for \"quenda\"\n\nDid you mean this?\n\tdeploy-vrx\n"},
        {"unknown long flag", {"deploy-vrx", "--nope"}, CommandLineError::Kind::BadFlag, "unknown flag: --nope"},
        {"flag of another command", {"deploy-vrx", "-g"}, CommandLineError::Kind::BadFlag,
         "unknown shorthand flag: 'g' in -g"},
        {"missing value", {"deploy-vrx", "--config"}, CommandLineError::Kind::BadFlag,
         "flag needs an argument: --config"},
        {"missing shorthand value", {"deploy-vrx", "-u"}, CommandLineError::Kind::BadFlag,
         "flag needs an argument: 'u' in -u"},
        {"bad boolean", {"deploy-azure", "--create-groups=maybe"}, CommandLineError::Kind::BadFlag,
         "invalid argument \"maybe\" for \"-g, --create-groups\" flag: a boolean flag takes true or false"},
        {"root has no password flag", {"--azure-admin-password=x"}, CommandLineError::Kind::BadFlag,
         "unknown flag: --azure-admin-password"},
        // As --help is not: only the root says which quenda it is.
        {"version is the root's flag alone", {"deploy-vrx", "--version"}, CommandLineError::Kind::BadFlag,
         "unknown flag: --version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = ParseCommandLine(QuendaCommandTree(), c.args);
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(result));
        const auto& error = std::get<CommandLineError>(result);
        EXPECT_EQ(error.kind, c.wantKind);
        EXPECT_EQ(error.message, c.wantMessage);
    }
}

}  // namespace
}  // namespace quenda

namespace quenda {
namespace {

TEST(BindGivenFlagsTest, GivenFlagsOutrankLowerLayersAndAbsentOnesLeaveThem) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        nlohmann::json fileValue;
        bool wantGroups;
        std::string wantPassword;
    };
    const Case cases[] = {
        {"-g over a file saying false", {"deploy-azure", "-g"}, false, true, "from-file"},
        {"=false over a file saying true", {"deploy-azure", "--create-groups=false"}, true, false, "from-file"},
        {"no flag: the file decides", {"deploy-azure"}, true, true, "from-file"},
        {"password flag over the file", {"deploy-azure", "-u", "typed"}, false, false, "typed"},
        {"deploy-vrx binds the same key", {"deploy-vrx", "--azure-admin-password", "vrx"}, false, false, "vrx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStore store;
        store.ReplaceFileLayer({{"CREATE_GROUPS_VRX", c.fileValue}, {"AZURE_ADMIN_LOGIN_PASSWORD", "from-file"}});
        auto parsed = std::get<ParsedCommandLine>(ParseCommandLine(QuendaCommandTree(), c.args));
        BindGivenFlags(QuendaCommandTree(), parsed, store);
        EXPECT_EQ(store.GetBool("CREATE_GROUPS_VRX"), c.wantGroups);
        EXPECT_EQ(store.GetString("AZURE_ADMIN_LOGIN_PASSWORD"), c.wantPassword);
    }
}

// status and renew-cert each bind their own keys, and check's --output stays check's.
TEST(BindGivenFlagsTest, EachCommandsFlagsFeedItsOwnKeys) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> want;  // key -> value read back; "" for untouched
    };
    const Case cases[] = {
        {"status with every flag", {"status", "--output", "json", "--wait", "--timeout", "2h"},
         {{"STATUS_OUTPUT", "json"}, {"STATUS_WAIT", "true"}, {"STATUS_TIMEOUT", "2h"}, {"CHECK_OUTPUT", ""},
          {"RENEW_CERT_TIMEOUT", ""}}},
        {"--wait=false over the file", {"status", "--wait=false"}, {{"STATUS_WAIT", "false"}}},
        {"no --wait: the file decides", {"status"}, {{"STATUS_WAIT", "true"}}},
        {"renew-cert's time-out", {"renew-cert", "--timeout=45s"},
         {{"RENEW_CERT_TIMEOUT", "45s"}, {"STATUS_TIMEOUT", ""}}},
        {"check's output", {"check", "--output", "json"}, {{"CHECK_OUTPUT", "json"}, {"STATUS_OUTPUT", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStore store;
        store.ReplaceFileLayer({{"STATUS_WAIT", true}});
        auto parsed = std::get<ParsedCommandLine>(ParseCommandLine(QuendaCommandTree(), c.args));
        BindGivenFlags(QuendaCommandTree(), parsed, store);
        for (const auto& [key, value] : c.want) {
            if (key == "STATUS_WAIT") {
                EXPECT_EQ(store.GetBool(key), value == "true") << key;
            } else {
                EXPECT_EQ(store.GetString(key), value) << key;
            }
        }
    }
    auto waitOnRenew = ParseCommandLine(QuendaCommandTree(), {"renew-cert", "--wait"});
    ASSERT_TRUE(std::holds_alternative<CommandLineError>(waitOnRenew));
    EXPECT_EQ(std::get<CommandLineError>(waitOnRenew).message, "unknown flag: --wait");
}

}  // namespace
}  // namespace quenda
