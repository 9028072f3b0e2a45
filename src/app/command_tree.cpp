#include "app/command_tree.hpp"

#include "app/handlers.hpp"
#include "app/help_text.hpp"
#include "app/init_config.hpp"
#include "app/version.hpp"
#include "config/config_keys.hpp"
#include "config/config_store.hpp"
#include "core/child_environment.hpp"
#include "core/main_logger.hpp"
#include "core/std_streams.hpp"

namespace quenda {

namespace {

const FlagSpec ConfigFlag{"config", 0, false, "the config file)", ""};
const FlagSpec PasswordFlag{"azure-admin-password", 'u', false, "Azure admin login password",
                            "AZURE_ADMIN_LOGIN_PASSWORD"};
const FlagSpec OutputFlag{"output", 0, false, "text or json", "CHECK_OUTPUT"};
const FlagSpec StatusOutputFlag{"output", 0, false, "text or json", "STATUS_OUTPUT"};
const FlagSpec WaitFlag{"wait", 0, true, "wait until the domain runs and secure LDAP answers", "STATUS_WAIT"};
const FlagSpec StatusTimeoutFlag{"timeout", 0, false, "how long --wait waits: 45s, 30m, 2h, 1h30m (default 90m)",
                                 "STATUS_TIMEOUT"};
const FlagSpec RenewTimeoutFlag{"timeout", 0, false,
                                "how long to wait for Azure to take the certificate: 45s, 30m, 2h (default 30m)",
                                "RENEW_CERT_TIMEOUT"};
const FlagSpec CreateGroupsFlag{"create-groups", 'g', true, "Create groups for VRX roles", "CREATE_GROUPS_VRX"};
const FlagSpec VersionFlag{"version", 0, true, "version for quenda", ""};

HandlerResult helpHandler(const std::vector<std::string>& words) {
    const CommandTree& tree = QuendaCommandTree();
    if (words.empty()) {
        WriteStdout(HelpText(tree, tree.root));
        return {};
    }
    if (const CommandSpec* command = tree.Find(words[0])) {
        WriteStdout(HelpText(tree, *command));
        return {};
    }
    std::string topics;
    for (const auto& w : words) topics += (topics.empty() ? "" : " ") + w;
    WriteStderr("Unknown help topic \"" + topics + "\"\n" + UsageText(tree, tree.root));
    return {};
}

HandlerResult versionHandler(const std::vector<std::string>&) {
    if (int status = WriteVersion(); status != 0) return std::unexpected(EarlyEnd::ExitStatus(status));
    return {};
}

CommandTree buildTree() {
    CommandTree tree;
    tree.root = {"quenda", "Deployment application",
                 "Deployment application is used to deploy Azure template for Azure AD DS with external LDAP \n"
                 "enabled, Create required elements in Halvern VRX and generate BASE64 certificate for Azure AD DS LDAP ",
                 "", {}, {VersionFlag}};
    tree.persistentFlags = {ConfigFlag};
    tree.subcommands = {
        {"check", "Check the configuration and the tenant before a deployment",
         "Check reads the configuration, the template files and the certificate that a deployment\n"
         "will use, looks at az, its session, the Azure tenant and the Halvern VRX instance, changes\n"
         "nothing, and prints one line a check: ok, warn or FAIL. The exit status is 1 when a check\n"
         "failed.",
         "", CheckHandler, {OutputFlag}},
        {"deploy-azure", "Deploy Azure Template",
         "Deploy an azure template to allocate required resources for azure AD DS with LDAPS\n"
         "and usage of using your command. For example:\n",
         "", DeployAzureHandler, {PasswordFlag, CreateGroupsFlag}},
        {"deploy-app", "Create azure App and configure it", "", "", DeployAppHandler, {}},
        {"deploy-vrx", "Create external LDAP user in Halvern VRX",
         "allow all required configurations to a Halvern VRX instance in order to create an external active "
         "directory and external authentication server",
         "", DeployVrxHandler, {PasswordFlag}},
        {"generate-ssl-cert", "Generate PFX Base64 certificate", "This certificate will be used for Azure AD DS LDAP",
         "", GenerateSslCertHandler, {}},
        {"renew-cert", "Renew the secure LDAP certificate of the managed domain",
         "Renew-cert makes a new certificate as generate-ssl-cert does, uploads it to the managed domain's\n"
         "secure LDAP, waits until Azure reports it and prints its base64 PFX line on standard output,\n"
         "for PFX_CERTIFICATE_BASE64. Until Azure has taken it the domain keeps its certificate.",
         "", RenewCertHandler, {RenewTimeoutFlag}},
        {"status", "Show the state of the managed domain and its secure LDAP",
         "Status reads what Azure reports of the managed domain and its secure LDAP, makes a TLS\n"
         "handshake with the secure-LDAP endpoint, compares the Halvern VRX entry with Azure's address,\n"
         "changes nothing, and prints one line a check: ok, warn or FAIL. With --wait it first waits\n"
         "until the domain runs and secure LDAP answers. The exit status is 1 when a check failed.",
         "", StatusHandler, {StatusOutputFlag, WaitFlag, StatusTimeoutFlag}},
        {"help", "Help about any command",
         "Help shows the help of any command.\nType quenda help followed by a command for its help.", "[command]",
         helpHandler, {}},
        // Which quenda this is matters most when its configuration is what fails: it reads none.
        {"version", "Print the version of quenda",
         "Version prints the version of quenda and, when the build knew it, the git commit it was\n"
         "built from, as --version does.",
         "", versionHandler, {}, false},
    };
    return tree;
}

int reportUnknownCommand(const CommandTree& tree, const std::string& message) {
    WriteStderr("Error: " + message + "\nRun '" + tree.root.word + " --help' for usage.\n");
    WriteStdout(message + "\n");
    return 1;
}

// The handler has returned, so everything it owned is gone; only now may the process end.
int endFailedHandler(const EarlyEnd& failure) {
    switch (failure.logger) {
        case EarlyEnd::Logger::Main: MainLoggerInstance().Fatal(failure.message);
        case EarlyEnd::Logger::Plain: PlainLoggerInstance().Fatal(failure.message);
        case EarlyEnd::Logger::None: break;
    }
    return failure.exitStatus;
}

}  // namespace

const CommandTree& QuendaCommandTree() {
    static const CommandTree tree = buildTree();
    return tree;
}

void BindGivenFlags(const CommandTree& tree, const ParsedCommandLine& parsed, ConfigStore& store) {
    for (const auto& flag : tree.LocalFlags(*parsed.command)) {
        auto given = parsed.flags.find(flag.name);
        if (flag.configKey.empty() || given == parsed.flags.end()) continue;
        if (flag.isBool) {
            store.SetFlag(flag.configKey, given->second == "true");
        } else {
            store.SetFlag(flag.configKey, given->second);
        }
    }
}

int Execute(int argc, char** argv) {
    // Before anything could start a child: the secrets a user put in the environment stay here.
    WithholdFromChildren(SecretVariableNames());
    const CommandTree& tree = QuendaCommandTree();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto result = ParseCommandLine(tree, args);
    if (auto* error = std::get_if<CommandLineError>(&result)) {
        if (error->kind == CommandLineError::Kind::UnknownCommand) return reportUnknownCommand(tree, error->message);
        WriteStderr("Error: " + error->message + "\n" + UsageText(tree, *error->command));
        WriteStdout(error->message + "\n");
        return 1;
    }
    auto& parsed = std::get<ParsedCommandLine>(result);
    const CommandSpec& command = *parsed.command;
    if (&command == &tree.root && !parsed.positional.empty()) {
        return reportUnknownCommand(tree, "unknown command \"" + parsed.positional[0] + "\" for \"" + tree.root.word +
                                              "\"");
    }
    if (parsed.helpRequested) {
        WriteStdout(HelpText(tree, command));
        return 0;
    }
    if (&command == &tree.root) {
        // --version=false asks for nothing, and the root alone is what is left.
        auto version = parsed.flags.find(VersionFlag.name);
        if (version != parsed.flags.end() && version->second == "true") return WriteVersion();
    }
    if (!command.handler) {
        WriteStdout(HelpText(tree, command));
        WriteStdout("subcommand is required\n");
        return 1;
    }

    BindGivenFlags(tree, parsed, ConfigStoreInstance());
    if (command.readsConfiguration) {
        auto cfgFile = parsed.flags.find(ConfigFlag.name);
        // help prints and ends: following the file for changes would only cost it a thread.
        initConfig(cfgFile == parsed.flags.end() ? std::string() : cfgFile->second, command.word != "help");
    }
    if (auto ran = command.handler(parsed.positional); !ran) return endFailedHandler(ran.error());
    return 0;
}

}  // namespace quenda
