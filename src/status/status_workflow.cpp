#include "status/status_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "azure/managed_domain.hpp"
#include "checklist/check_report.hpp"
#include "config/config_store.hpp"
#include "config/duration_text.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "status/domain_lines.hpp"
#include "azure/domain_readiness.hpp"
#include "azure/domain_wait.hpp"
#include "status/status_checklist.hpp"
#include "base/json_text.hpp"
#include "base/line_text.hpp"
#include "base/text_trim.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quenda {
namespace {

// What the run was asked for, every setting read and judged before anything runs.
struct StatusRequest {
    ChecklistForm form = ChecklistForm::Text;
    std::optional<std::chrono::seconds> wait;  // the time-out, with --wait only
    int port = 636;
};

[[nodiscard]] std::expected<StatusRequest, EarlyEnd> readRequest(const ConfigStore& config) {
    StatusRequest request;
    auto form = ChecklistFormNamed(config.GetString("STATUS_OUTPUT"));
    if (!form) return std::unexpected(form.error());
    request.form = *form;
    if (config.GetBool("STATUS_WAIT")) {
        auto timeout = ParseDurationText(config.GetString("STATUS_TIMEOUT"));
        if (!timeout) return PlainFatal("STATUS_TIMEOUT (--timeout): " + timeout.error().Text());
        request.wait = *timeout;
    }
    auto port = ConfiguredSecureLdapPort(config);
    if (!port) return PlainFatal(port.error().Text());
    request.port = *port;
    return request;
}

// Ready once the domain runs with secure LDAP and its endpoint serves Azure's certificate, or
// cannot be reached from here (one that takes the connection and stays silent is not ready).
// The last handshake is kept for the checklist, so that an endpoint that drops the connection
// is not waited for twice.
class ReadinessJudge {
public:
    ReadinessJudge(const TlsProbe& probe, int port) : probe_(probe), port_(port) {}

    [[nodiscard]] DomainVerdict operator()(const ManagedDomain& domain) {
        lastHandshake.reset();
        if (DomainFailed(domain)) return DomainVerdict::Failed();
        std::optional<AwaitedStep> step = WhatDomainAwaits(domain);
        if (!step) {
            lastHandshake = probe_(domain.SecureLdapAddress(), port_, TlsConnectTimeout, InterruptFd());
            step = WhatEndpointAwaits(domain, *lastHandshake);
        }
        if (!step) return DomainVerdict::Done();
        return DomainVerdict::Waiting(std::move(step->phase), std::move(step->awaited));
    }

    std::optional<Result<http::ServedCertificate>> lastHandshake;

private:
    const TlsProbe& probe_;
    int port_;
};

// The checklist, or the early end that comes instead of it.
[[nodiscard]] std::expected<std::vector<CheckResult>, EarlyEnd> gather(const ConfigStore& config,
                                                                       const StatusRequest& request,
                                                                       const TlsProbe& probe) {
    const std::string group(TrimUnicodeSpace(config.GetString("RESOURCE_GROUP")));
    const std::string domainName(TrimUnicodeSpace(config.GetString("DOMAIN_NAME")));
    auto id = FindManagedDomainId(group, domainName);
    if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Plain);
    if (!id) return std::vector<CheckResult>{DomainLookupLine(id.error())};

    StatusProbing probing{.probe = probe, .port = request.port, .madeHandshake = std::nullopt};
    if (!request.wait) {
        auto domain = ReadManagedDomain(*id);
        if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Plain);
        if (!domain) return PlainFatal(domain.error().Text());
        return StatusChecklist(config, *domain, std::chrono::system_clock::now(), probing);
    }

    ReadinessJudge judge(probe, request.port);
    DomainWaitEnd end = WaitForDomain(
        *id, *request.wait, [&judge](const ManagedDomain& domain) { return judge(domain); },
        ProgressTerminal::OfThisProcess());
    switch (end.kind) {
        case DomainWaitEnd::Kind::Interrupted: return InterruptedEnd(EarlyEnd::Logger::Plain);
        case DomainWaitEnd::Kind::ReadFailed:
            return PlainFatal(end.error->Text());
        case DomainWaitEnd::Kind::TimedOut:
            return PlainFatal("the managed domain " + JsonQuote(domainName) + " was not ready after " +
                              DurationText(*request.wait) + ": still awaited: " + end.awaited);
        case DomainWaitEnd::Kind::Failed: break;
        case DomainWaitEnd::Kind::Done: probing.madeHandshake = std::move(judge.lastHandshake); break;
    }
    std::vector<CheckResult> lines = StatusChecklist(config, *end.domain, std::chrono::system_clock::now(), probing);
    if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Plain);
    return lines;
}

[[nodiscard]] WorkflowEnd status(const TlsProbe& probe) {
    const ConfigStore& config = ConfigStoreInstance();
    auto request = readRequest(config);
    if (!request) return std::unexpected(request.error());

    AzureCLI& azure = AzureCLIInstance();
    if (auto signedIn = azure.Login(); !signedIn) {
        if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Plain);
        return PlainFatal(signedIn.error().Text());
    }
    auto lines = gather(config, *request, probe);
    if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Plain);
    // Standard output holds the checklist alone, so the sign-out's failure goes to standard error.
    if (auto signedOut = azure.Logout(); !signedOut) {
        if (InterruptRequested()) return InterruptedEnd(EarlyEnd::Logger::Plain);
        PlainLoggerInstance().Print(TrimmedForLine(signedOut.error().Text()));
    }
    if (!lines) return std::unexpected(lines.error());
    return PrintChecklist(*lines, request->form);
}

}  // namespace

// The fatal lines carry az's error text, trailing line feed and all: each stays one line.
WorkflowEnd RunStatus(const TlsProbe& probe) { return FatalLineOnOneLine(status(probe)); }

}  // namespace quenda
