#include "app/help_text.hpp"

#include "app/command_tree.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

TEST(HelpTextTest, Root) {
    const auto& tree = QuendaCommandTree();
    EXPECT_EQ(HelpText(tree, tree.root),
              "Deployment application is used to deploy Azure template for Azure AD DS with external LDAP \n"
              "enabled, Create required elements in Halvern VRX and generate BASE64 certificate for Azure AD DS LDAP\n"
              "\n"
              "Usage:\n"
              "  quenda [command]\n"
              "\n"
              "Available Commands:\n"
              "  check             Check the configuration and the tenant before a deployment\n"
              "  deploy-app        Create azure App and configure it\n"
              "  deploy-azure      Deploy Azure Template\n"
              "  deploy-vrx        Create external LDAP user in Halvern VRX\n"
              "  generate-ssl-cert Generate PFX Base64 certificate\n"
              "  help              Help about any command\n"
              "  renew-cert        Renew the secure LDAP certificate of the managed domain\n"
              "  status            Show the state of the managed domain and its secure LDAP\n"
              "  version           Print the version of quenda\n"
              "\n"
              "Flags:\n"
              "      --config string   the config file)\n"
              "  -h, --help            help for quenda\n"
              "      --version         version for quenda\n"
              "\n"
              "Use \"quenda [command] --help\" for more information about a command.\n");
}

TEST(HelpTextTest, Status) {
    const auto& tree = QuendaCommandTree();
    EXPECT_EQ(UsageText(tree, *tree.Find("status")),
              "Usage:\n"
              "  quenda status [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help             help for status\n"
              "      --output string    text or json\n"
              "      --timeout string   how long --wait waits: 45s, 30m, 2h, 1h30m (default 90m)\n"
              "      --wait             wait until the domain runs and secure LDAP answers\n"
              "\n"
              "Global Flags:\n"
              "      --config string   the config file)\n");
}

TEST(HelpTextTest, DeployAzure) {
    const auto& tree = QuendaCommandTree();
    EXPECT_EQ(HelpText(tree, *tree.Find("deploy-azure")),
              "Deploy an azure template to allocate required resources for azure AD DS with LDAPS\n"
              "and usage of using your command. For example:\n"
              "\n"
              "Usage:\n"
              "  quenda deploy-azure [flags]\n"
              "\n"
              "Flags:\n"
              "  -u, --azure-admin-password string   Azure admin login password\n"
              "  -g, --create-groups                 Create groups for VRX roles\n"
              "  -h, --help                          help for deploy-azure\n"
              "\n"
              "Global Flags:\n"
              "      --config string   the config file)\n");
}

TEST(HelpTextTest, ShortDescriptionStandsInForAnEmptyLongOne) {
    const auto& tree = QuendaCommandTree();
    EXPECT_EQ(HelpText(tree, *tree.Find("deploy-app")),
              "Create azure App and configure it\n"
              "\n"
              "Usage:\n"
              "  quenda deploy-app [flags]\n"
              "\n"
              "Flags:\n"
              "  -h, --help   help for deploy-app\n"
              "\n"
              "Global Flags:\n"
              "      --config string   the config file)\n");
}

}  // namespace
}  // namespace quenda
