#include "deploy_azure/deployment_monitor.hpp"

#include "azure/az_commands.hpp"
#include "azure/az_launch.hpp"
#include "azure/az_settings.hpp"
#include "config/config_store.hpp"
#include "core/pause.hpp"
#include "core/process_runner.hpp"

#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace quenda {
namespace {

// az needs a moment after `deployment create --no-wait` before it lists the operations.
constexpr auto FirstPollDelay = std::chrono::seconds(10);

constexpr std::string_view FailedToken = "\"Failed\"";
constexpr std::string_view RunningToken = "\"Running\"";

// Calls visit(line) for every line of text; a last line without a line feed counts.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            visit(text);
            return;
        }
        visit(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
}

// The last run of characters that are neither blanks nor tabs.
[[nodiscard]] std::string_view lastField(std::string_view line) {
    constexpr std::string_view Separators = " \t";
    const std::size_t last = line.find_last_not_of(Separators);
    if (last == std::string_view::npos) return {};
    const std::size_t before = line.find_last_of(Separators, last);
    const std::size_t first = before == std::string_view::npos ? 0 : before + 1;
    return line.substr(first, last - first + 1);
}

[[nodiscard]] ProcessLaunch azLaunch(AzArgs args) {
    ProcessLaunch launch = AzLaunch(std::move(args));
    launch.err = OutputTarget::Discard();
    return launch;
}

// Runs on its own detached thread. It holds its own share of the channel, and everything
// else it touches (the configuration store, the process runner) lives for the whole
// process, so nothing can be freed under it when the workflow returns or the process ends.
void watchDeployment(StatusChannel& channel, AzDialect dialect) {
    ConfigStore& config = ConfigStoreInstance();
    const std::string name = DeploymentName(config.GetString("DEPLOYMENT_TEMPLATE"));
    config.Set(TemplateNameKey, name);
    // Every poll runs the same arguments: the resource group is read once, here.
    const ProcessLaunch launch =
        azLaunch(DeploymentOperationListArgs(dialect, config.GetString("RESOURCE_GROUP"), name));

    for (;;) {
        const ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
        if (!outcome.Succeeded() || outcome.interrupted) {
            (void)channel.Send(CommandFailed);
            channel.Close();
            return;
        }
        // No pause between polls: the hand-over waits for the reader, who paces itself.
        const int code = ProvisioningStatus(outcome.out);
        (void)channel.Send(code);
        if (code != RunningDeployment) {
            channel.Close();
            return;
        }
    }
}

}  // namespace

std::string DeploymentName(std::string_view templatePath) {
    const std::size_t slash = templatePath.rfind('/');
    std::string_view base = slash == std::string_view::npos ? templatePath : templatePath.substr(slash + 1);
    const std::size_t dot = base.find('.');
    if (dot != std::string_view::npos) base = base.substr(0, dot);
    return std::string(base);
}

int ProvisioningStatus(std::string_view operationList) {
    std::string joined;
    forEachLine(operationList, [&joined](std::string_view line) {
        if (line.find("provisioningState") != std::string_view::npos) joined += lastField(line);
    });

    bool running = false;
    std::string_view rest = joined;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view token = rest.substr(0, comma);
        if (token == FailedToken) return FailedDeployment;
        if (token == RunningToken) running = true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return running ? RunningDeployment : SucceededDeployment;
}

std::string ErrorLines(std::string_view description) {
    std::string kept;
    forEachLine(description, [&kept](std::string_view line) {
        if (line.find("error") != std::string_view::npos && line.find("message") != std::string_view::npos) {
            kept += line;
            kept += '\n';
        }
    });
    return kept;
}

Result<StatusReader> MonitorDeployment() {
    if (auto dialect = ConfiguredAzDialect(); !dialect) return std::unexpected(std::move(dialect).error());
    Pause(FirstPollDelay);
    return MonitorListedDeployment();
}

Result<StatusReader> MonitorListedDeployment() {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    auto channel = std::make_shared<StatusChannel>();
    try {
        std::thread([channel, dialect] { watchDeployment(*channel, dialect); }).detach();
    } catch (const std::system_error& error) {
        return Fail(Error::WithStack(std::string("cannot start the deployment watcher: ") + error.what()));
    }
    return StatusReader(std::move(channel));
}

Result<std::string> ReadError() {
    ConfigStore& config = ConfigStoreInstance();
    const ProcessLaunch launch = azLaunch(DeploymentShowArgs(TRY(ConfiguredAzDialect()), config.GetString("RESOURCE_GROUP"),
                                                             config.GetString(TemplateNameKey)));
    const ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    // The exit status says nothing here: az may well exit non-zero for a failed deployment
    // and still print its description. Only a run that never happened, or was cut short, fails.
    if (!outcome.started) return Fail(outcome.FailureText());
    if (outcome.interrupted) return Fail("interrupted");
    if (outcome.outputTooLarge) return Fail(outcome.FailureText());
    std::string lines = ErrorLines(outcome.out);
    if (lines.empty()) return Fail("exit status 1");
    return lines;
}

}  // namespace quenda
