#include "deploy_azure/deploy_azure_workflow.hpp"

#include "azure/az_account.hpp"
#include "azure/az_commands.hpp"
#include "azure/az_settings.hpp"
#include "azure/azure_cli.hpp"
#include "azure/directory_objects.hpp"
#include "azure/domain_services_prerequisites.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/graph_provisioning.hpp"
#include "azure/lag_retry.hpp"
#include "azure/next_steps.hpp"
#include "azure/resource_groups.hpp"
#include "azure/role_groups.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "core/pause.hpp"
#include "core/std_streams.hpp"
#include "deploy_azure/deployment_monitor.hpp"
#include "azure/deployment_parameters.hpp"
#include "terminal/progress_display.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace quenda {

namespace {

using namespace std::chrono_literals;

constexpr auto RoleGroupPause = 3s;
constexpr auto PreparingPause = 30s;
constexpr auto StartingPause = 40s;
constexpr auto MonitoringPause = 20s;
// After each report that the deployment still runs, before the watcher's next look is taken.
constexpr auto PauseBetweenLooks = 10s;
// Between two steps of the bar's closing fill once the deployment has succeeded.
constexpr auto FillStepPause = 10ms;

constexpr const char* OnPremAppTag = "WindowsAzureActiveDirectoryOnPremApp";

// Stops the run where an interrupt was seen. Its text is never shown: RunDeployAzure ends every
// interrupted run with the one interrupted ending, whichever step stopped.
[[nodiscard]] std::unexpected<Error> stopAtInterrupt() { return Fail("interrupted"); }

// A fixed pause, cut short by SIGINT/SIGTERM, after which the run ends rather than going on.
[[nodiscard]] Result<void> pauseFor(std::chrono::milliseconds duration) {
    Pause(duration);
    if (InterruptRequested()) return stopAtInterrupt();
    return {};
}

// Removes the parameters file when it goes out of scope, whatever ended the scope.
class ParametersFile {
public:
    explicit ParametersFile(std::string path) : path_(std::move(path)) {}
    ~ParametersFile() { Remove(); }
    ParametersFile(const ParametersFile&) = delete;
    ParametersFile& operator=(const ParametersFile&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }
    // A failure to remove is not reported: there is nothing the user could do about it then.
    void Remove() {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }

private:
    std::string path_;
};

// Sign-out before a fatal line of the status loop; its own failure is an error line first.
void signOutBeforeFatal() {
    if (auto out = AzureCLIInstance().Logout(); !out) MainLoggerInstance().Error(out.error().Text());
}

// Reads the watcher's codes until a final one or the channel's close. Success means the
// deployment succeeded (or the channel closed without a verdict) and the run goes on.
[[nodiscard]] Result<void> watchDeployment(StatusReader& reader, ProgressDisplay& display) {
    MainLogger& log = MainLoggerInstance();
    std::int64_t running = 0;
    while (auto code = reader.Receive()) {
        // A poll cut short by an interrupt reports a failed command; the interrupt is the news.
        if (InterruptRequested()) return stopAtInterrupt();
        switch (*code) {
            case RunningDeployment:
                display.Advance();
                ++running;
                TRY(pauseFor(PauseBetweenLooks));
                break;
            case SucceededDeployment:
                for (; running < ProgressSteps; ++running) {
                    display.Advance();
                    TRY(pauseFor(FillStepPause));
                }
                display.Finish();
                log.Info("The Template Deployment process is finished.");
                log.Infof("The Deployment for azure AD DS({}) is started this process can take up to 30 minutes.\n You "
                          "can use azure portal to monitor this process",
                          ConfigStoreInstance().GetString("DOMAIN_NAME"));
                return {};
            case FailedDeployment: {
                auto lines = ReadError();
                if (!lines) {
                    signOutBeforeFatal();
                    return Fail(lines.error());
                }
                display.Finish();
                signOutBeforeFatal();
                return Fail(DeploymentFailureDetails(*lines));
            }
            case CommandFailed:
                signOutBeforeFatal();
                return Fail("Failed In monitoring the deployment");
            default:
                break;
        }
    }
    return {};
}

// Steps 6 and 7: the parameters file exists only while `az group deployment create` runs.
[[nodiscard]] Result<void> startDeployment() {
    ConfigStore& config = ConfigStoreInstance();
    ParametersFile parameters(TRY(GenerateParameters()));
    const std::string templatePath = config.GetString("DEPLOYMENT_TEMPLATE");
    auto created = ExecuteCmd(DeploymentCreateArgs(TRY(ConfiguredAzDialect()), config.GetString("RESOURCE_GROUP"),
                                                   templatePath, parameters.Path(), DeploymentName(templatePath)));
    parameters.Remove();
    if (!created) return Fail(created.error());
    return {};
}

}  // namespace

std::string DeploymentFailureDetails(std::string_view errorLines) {
    constexpr std::string_view LineBreakEscape = "\\r\\n";
    constexpr std::string_view DetailsMarker = "\"details\\\":";
    std::string text;
    for (size_t at = 0; at < errorLines.size();) {
        if (errorLines.substr(at, LineBreakEscape.size()) == LineBreakEscape) {
            at += LineBreakEscape.size();
        } else {
            text.push_back(errorLines[at++]);
        }
    }
    size_t first = text.find(DetailsMarker);
    if (first == std::string::npos) return text;
    size_t from = first + DetailsMarker.size();
    size_t second = text.find(DetailsMarker, from);
    return text.substr(from, second == std::string::npos ? std::string::npos : second - from);
}

namespace {

// Step 2: the SCIM set-up and the tag. Its failure ends the run.
Result<void> prepareApplication() {
    ConfigStore& config = ConfigStoreInstance();
    TRY(GenerateAppScimTemplate(config.GetString("SCIM_TEMPLATE")));
    MainLoggerInstance().Infof("Your app {} is been configured for provisioning with SCIM", config.GetString("APP_NAME"));
    if (!AddSpTag(config.GetString("APP_NAME"), OnPremAppTag)) return Fail("failed in adding a tag to sp");
    return {};
}

// Step 4: the role groups, each failure an error line. The classic dialect pauses after each
// group made; the graph dialect's EnsureGroup has waited for Graph to list it instead.
Result<void> createRoleGroups(AzDialect dialect) {
    MainLogger& log = MainLoggerInstance();
    for (const char* name : RoleGroups) {
        auto created = EnsureGroup(name);
        if (InterruptRequested()) return stopAtInterrupt();
        if (!created) {
            log.Error(Error::Wrap(std::string("failed in creating group: ") + name, created.error()).Text());
        } else if (*created == GroupOutcome::Existed) {
            // Nothing was made, so there is nothing to let settle.
            log.Infof("The group '{}' exists already: it is used, not made again", name);
            continue;
        } else {
            log.Infof("Created Azure Active Directory Group '{}' for VRX Roles", name);
        }
        if (dialect == AzDialect::Classic) TRY(pauseFor(RoleGroupPause));
    }
    return {};
}

// Steps 3 and 5: whether the resource group is listed, and its creation when it is not.
Result<bool> resourceGroupListed() {
    auto groups = ExecuteCmd(ResourceGroupListArgs());
    if (!groups) return Fail(Error::Wrap("failed in reading all exists resource groups", groups.error()));
    return ResourceGroupListed(*groups, ConfigStoreInstance().GetString("RESOURCE_GROUP"));
}

Result<void> createResourceGroup() {
    ConfigStore& config = ConfigStoreInstance();
    auto created = ExecuteCmd(ResourceGroupCreateArgs(config.GetString("LOCATION"), config.GetString("RESOURCE_GROUP")));
    if (!created) return Fail(Error::Wrap("failed in creating resource group", created.error()));
    return {};
}

// Steps 10 and 11: the administrator into the domain's administrators group, and the sign-out.
Result<void> closingSteps() {
    MainLogger& log = MainLoggerInstance();
    if (auto added = AddMemberToGroup(DomainAdministratorsGroup, ConfigStoreInstance().GetString("AZURE_ADMIN_LOGIN_NAME"));
        !added) {
        if (InterruptRequested()) return stopAtInterrupt();
        log.Error(added.error().Text());
    }
    if (auto out = AzureCLIInstance().Logout(); !out) {
        if (InterruptRequested()) return stopAtInterrupt();
        log.Error(out.error().Text());
    }
    if (InterruptRequested()) return stopAtInterrupt();
    // The template's deployment is done, the managed domain is not: it comes up for up to an hour
    // more. Off a terminal the display's last drawing ends with no line feed: the hint needs its own line.
    const ProgressTerminal terminal = ProgressTerminal::OfThisProcess();
    if (!terminal.terminal) (void)WriteAll(terminal.fd, "\n");
    PlainLoggerInstance().Print(std::string("hint: ") + DomainWaitAdvice);
    return {};
}

// The classic dialect's order and fixed pauses, as its releases were run.
Result<void> deployClassic() {
    ConfigStore& config = ConfigStoreInstance();
    MainLogger& log = MainLoggerInstance();
    if (config.GetBool("CREATE_GROUPS_VRX")) TRY(prepareApplication());
    const bool groupExists = TRY(resourceGroupListed());
    if (config.GetBool("CREATE_GROUPS_VRX")) TRY(createRoleGroups(AzDialect::Classic));
    if (!groupExists) TRY(createResourceGroup());
    TRY(startDeployment());

    log.Info("Preparing for deployment...");
    TRY(pauseFor(PreparingPause));
    log.Info("Starting Deployment...");
    TRY(pauseFor(StartingPause));
    log.Info("Starting Deployment Monitoring...");
    ProgressDisplay display(ProgressSteps, ProgressTerminal::OfThisProcess());
    TRY(pauseFor(MonitoringPause));
    StatusReader reader = TRY(MonitorDeployment());
    if (InterruptRequested()) return stopAtInterrupt();
    TRY(watchDeployment(reader, display));
    return closingSteps();
}

// The fixed pauses before the watch stood for the time Azure took to list a deployment started
// without waiting: polled for, within the same time (they and the watcher's first delay made 100
// seconds). A deployment still not listed then is left to the watcher, which says so.
Result<void> awaitDeploymentListed() {
    using namespace std::chrono_literals;
    constexpr std::chrono::milliseconds Bound = PreparingPause + StartingPause + MonitoringPause + 10s;
    ConfigStore& config = ConfigStoreInstance();
    const std::string name = DeploymentName(config.GetString("DEPLOYMENT_TEMPLATE"));
    const AzArgs show = DeploymentShowArgs(AzDialect::Graph, config.GetString("RESOURCE_GROUP"), name);
    std::chrono::milliseconds waited{0};
    for (int retry = 1;; ++retry) {
        if (ExecuteCmdWithin(show, ChildDeadline::PerCall(ReadOnlyCallBound))) return {};
        if (InterruptRequested()) return stopAtInterrupt();
        if (waited >= Bound) return {};
        const std::chrono::milliseconds pause = std::min(GrowingPause(retry), Bound - waited);
        if (!WaitForAzure(pause, fmt::format("the deployment '{}'", name), AzureAnswer{})) return stopAtInterrupt();
        waited += pause;
    }
}

// The graph dialect: everything in the tenant that the deployment does not need (the SCIM set-up,
// the tag, the role groups) is done while Azure starts the deployment, and the fixed pauses are
// polls for what they stood for.
Result<void> deployGraph() {
    ConfigStore& config = ConfigStoreInstance();
    MainLogger& log = MainLoggerInstance();
    if (!TRY(resourceGroupListed())) TRY(createResourceGroup());
    TRY(EnsureDomainServicesPrerequisites());
    TRY(startDeployment());

    log.Info("Preparing for deployment...");
    if (config.GetBool("CREATE_GROUPS_VRX")) {
        TRY(prepareApplication());
        TRY(createRoleGroups(AzDialect::Graph));
    }
    TRY(awaitDeploymentListed());
    log.Info("Starting Deployment...");
    log.Info("Starting Deployment Monitoring...");
    ProgressDisplay display(ProgressSteps, ProgressTerminal::OfThisProcess());
    StatusReader reader = TRY(MonitorListedDeployment());
    if (InterruptRequested()) return stopAtInterrupt();
    TRY(watchDeployment(reader, display));
    return closingSteps();
}

Result<void> deployAzure() {
    AzureCLI& cli = AzureCLIInstance();
    if (!cli.IsLogin) TRY(cli.Login());
    // Before anything is made, so that a run in the wrong tenant or subscription can be stopped in time.
    PlainLoggerInstance().Print(
        ActingInLine("deploy-azure", cli.SignedInAccount(), ConfigStoreInstance().GetString("RESOURCE_GROUP")));
    if (TRY(ConfiguredAzDialect()) == AzDialect::Graph) return deployGraph();
    return deployClassic();
}

}  // namespace

WorkflowEnd RunDeployAzure() {
    Result<void> done = deployAzure();
    // Whatever step an interrupt cut short, and whatever that step made of it, the run ends
    // as interrupted: never as a success, and never as some other step's failure.
    if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Main);
    if (!done) return MainFatal(done.error().Text());
    return {};
}

}  // namespace quenda
