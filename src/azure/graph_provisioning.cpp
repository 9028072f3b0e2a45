#include "azure/graph_provisioning.hpp"

#include "azure/az_commands.hpp"
#include "azure/az_settings.hpp"
#include "azure/azure_cli.hpp"
#include "azure/directory_objects.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/lag_retry.hpp"
#include "azure/object_ids.hpp"
#include "base/file_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

namespace quenda {

namespace {

[[nodiscard]] std::string graphBase() { return ConfigStoreInstance().GetString("GRAPH_BASE_ADDRESS"); }

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

[[nodiscard]] std::string synchronizationUrl(const std::string& appId) {
    return fmt::format("{}/beta/servicePrincipals/{}/synchronization", graphBase(), appId);
}

// The job id that one tenant's jobs once had, for a job whose own id quenda does not know.
[[nodiscard]] std::string fixedJobId(std::string_view appScimId) {
    return fmt::format("scim.7868462e3eae47bb9d58896e03ce6c43.{}", appScimId);
}

// Whether this tenant's token lacks what the synchronization calls need is known only when
// Graph refuses one; the administrator then needs to hear which permission that is.
void explainRefusal(long status) {
    if (status != 401 && status != 403) return;
    auto dialect = ConfiguredAzDialect();
    if (!dialect || *dialect != AzDialect::Graph) return;
    PlainLoggerInstance().Print(GraphRefusalHint(status));
}

[[nodiscard]] Result<void> expectStatus(const http::Response& response, long expected, std::string_view action) {
    if (response.status == expected) return {};
    explainRefusal(response.status);
    return Fail(fmt::format("got unexpected http status code: {} for {}", response.status, action));
}

// The "value" list of a Graph collection's answer; empty when the body holds none.
[[nodiscard]] nlohmann::json collectionValues(const http::Response& response) {
    nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
    if (!body.is_object() || !body.contains("value") || !body["value"].is_array()) return nlohmann::json::array();
    return body["value"];
}

[[nodiscard]] std::string textMember(const nlohmann::json& element, const char* name) {
    if (!element.is_object() || !element.contains(name) || !element[name].is_string()) return {};
    return element[name].get<std::string>();
}

// A synchronization request in the graph dialect: a new service principal's synchronization answers
// 404, 403 or 409 for a while, and Graph may throttle (lag_retry.hpp).
Result<http::Response> synchronizationRequest(const std::string& method, const std::string& url,
                                              const std::string& body, const std::string& accessToken,
                                              std::string_view what) {
    return SendThroughLag([&] { return HttpRequest(method, url, body, accessToken); }, LagCall::Synchronization, what);
}

[[nodiscard]] std::string ofPrincipal(std::string_view what, const std::string& appId) {
    return fmt::format("{} of the service principal {}", what, appId);
}

// A job can be made only from a template the service principal offers (Create
// synchronizationJob: "templateId ... must match one of the templates created for this service
// principal"); an application made by `az ad app create` may offer none.
Result<void> requireScimTemplate(const std::string& accessToken, const std::string& appId,
                                 const std::string& appName) {
    http::Response response = TRY(synchronizationRequest("GET", synchronizationUrl(appId) + "/templates", "",
                                                         accessToken, ofPrincipal("the synchronization templates", appId)));
    TRY(expectStatus(response, 200, "reading the synchronization templates"));
    std::vector<std::string> offered;
    for (const auto& offer : collectionValues(response)) {
        std::string id = textMember(offer, "id");
        if (id == ScimTemplateId) return {};
        if (!id.empty()) offered.push_back(std::move(id));
    }
    return Fail(fmt::format(
        "the service principal of '{}' offers no \"{}\" synchronization template ({}), so it cannot be provisioned: "
        "only an application made from Microsoft Graph's template for applications outside the gallery can; "
        "delete or rename the application and run quenda deploy-app to make one",
        appName, ScimTemplateId, offered.empty() ? std::string("it offers none") : "it offers " + fmt::format("{}", fmt::join(offered, ", "))));
}

// The job an earlier run made from the SCIM template, so a re-run uploads the schema again
// rather than making a second job.
Result<std::string> existingScimJob(const std::string& accessToken, const std::string& appId) {
    http::Response response = TRY(synchronizationRequest("GET", synchronizationUrl(appId) + "/jobs", "", accessToken,
                                                         ofPrincipal("the synchronization jobs", appId)));
    TRY(expectStatus(response, 200, "reading the synchronization jobs"));
    for (const auto& job : collectionValues(response)) {
        std::string id = textMember(job, "id");
        if (textMember(job, "templateId") == ScimTemplateId && HasIdShape(IdShape::SynchronizationJob, id)) return id;
    }
    return std::string();
}

// The job's id from Graph's answer to its creation; empty when it names none that can stand in a URL.
[[nodiscard]] std::string createdJobId(const http::Response& response) {
    // The middle part of a job's id is the tenant's: the answer is the only place to learn it.
    nlohmann::json job = nlohmann::json::parse(response.body, nullptr, false);
    std::string id = textMember(job, "id");
    return HasIdShape(IdShape::SynchronizationJob, id) ? id : std::string();
}

// The graph dialect's job creation. Graph refuses it for a while on a new service principal (403,
// 409: terraform-provider-azuread retries the creation itself on both, synchronizationRetryFunc)
// and may throttle it; before each new try the jobs are looked at, so that a job made after all
// is used and a second one never made.
Result<std::string> createJobOnce(const std::string& accessToken, const std::string& appId) {
    const std::string what = ofPrincipal("a synchronization job", appId);
    LagWaits waits;
    for (;;) {
        http::Response response =
            TRY(HttpRequest("POST", synchronizationUrl(appId) + "/jobs", ProvisioningJobBody, accessToken));
        if (response.status == 201) return createdJobId(response);
        const AzureAnswer answer = AnswerOfResponse(response);
        const auto pause = NextLagPause(LagCall::Synchronization, answer, waits);
        if (!pause) return std::unexpected(expectStatus(response, 201, "creating a provision job").error());
        if (!WaitForAzure(*pause, what, answer)) return Fail("interrupted");
        waits.Note(answer, *pause);
        if (std::string made = TRY(existingScimJob(accessToken, appId)); !made.empty()) {
            MainLoggerInstance().Infof("The provisioning job {} was made after all: it is used", made);
            return made;
        }
    }
}

}  // namespace

// The permission and roles are those of Graph's pages on the two calls; the Azure CLI's own
// application is pre-authorized for a fixed set of Graph permissions only (Azure/azure-cli#22775),
// so a service principal's sign-in is the way left when the roles are there.
std::string GraphRefusalHint(long status) {
    return fmt::format(
        "hint: Microsoft Graph refused the synchronization request ({}): it needs the permission "
        "Synchronization.ReadWrite.All and an account with a role such as Application Administrator or Cloud "
        "Application Administrator; the Azure CLI's own sign-in carries a fixed set of Graph permissions, so "
        "otherwise sign in with 'az login --service-principal' as an application granted "
        "Synchronization.ReadWrite.All with admin consent, and set AZURE_LOGIN_MODE=session",
        status);
}

Result<std::string> GetGraphAccessToken() {
    std::string token = TRY(ExecuteCmd(GraphAccessTokenArgs(graphBase())));
    return TrimBlankSpace(token);
}

Result<http::Response> HttpRequest(const std::string& method, const std::string& url, const std::string& body,
                                   const std::string& accessToken) {
    http::Request request;
    request.method = method;
    request.url = url;
    request.body = body;
    request.headers = {{"Authorization", accessToken}, {"Content-Type", "application/json"}};
    http::Options options;
    // Redirects are followed as any HTTP client would; the token is never carried to another host.
    options.maxRedirects = 10;
    options.shouldStop = InterruptRequested;
    // libcurl asks shouldStop about once a second; the descriptor ends a waiting exchange at once.
    options.stopFd = InterruptFd();
    http::Exchange exchange = http::SendOnce(request, options);
    if (exchange.error) return Fail(*exchange.error);
    return std::move(*exchange.response);
}

Result<std::string> CreateProvisioningJob(const std::string& accessToken, const std::string& appId) {
    auto dialect = ConfiguredAzDialect();
    if (dialect && *dialect == AzDialect::Graph) return createJobOnce(accessToken, appId);
    http::Response response = TRY(HttpRequest("POST", synchronizationUrl(appId) + "/jobs", ProvisioningJobBody, accessToken));
    TRY(expectStatus(response, 201, "creating a provision job"));
    return createdJobId(response);
}

Result<void> DeployAppSchema(const std::string& body, const std::string& appId, const std::string& appScimId,
                             const std::string& accessToken, const std::string& jobId) {
    const std::string job = jobId.empty() ? fixedJobId(appScimId) : jobId;
    const std::string url = fmt::format("{}/jobs/{}/schema", synchronizationUrl(appId), job);
    auto dialect = ConfiguredAzDialect();
    // A job made moments ago may not be there yet for its schema.
    Result<http::Response> response =
        dialect && *dialect == AzDialect::Graph
            ? synchronizationRequest("PUT", url, body, accessToken, fmt::format("the schema of the job {}", job))
            : HttpRequest("PUT", url, body, accessToken);
    if (!response) return std::unexpected(std::move(response).error());
    return expectStatus(*response, 204, "deploying app SCIM schmea");
}

std::string FillScimTemplate(std::string schema, std::string_view appSpId, std::string_view appSpScimId) {
    replaceAll(schema, "APP_SP_ID", appSpId);
    replaceAll(schema, "APP_SP_SCIM_IP", appSpScimId);
    return schema;
}

Result<void> GenerateAppScimTemplate(const std::string& templatePath) {
    auto token = GetGraphAccessToken();
    if (!token) return Fail(Error::Wrap("failed in getting an access token for Graph API", token.error()));
    const std::string authorization = "Bearer " + *token;
    ConfigStore& config = ConfigStoreInstance();
    const std::string appName = config.GetString("APP_NAME");
    const std::string appSpId = TRY(GetSpId(appName));
    const std::string appSpScimId = TRY(GetSpScimId(appName));
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    // Found before anything is made: two applications of that name leave the tenant as it was.
    std::string appId;
    if (dialect == AzDialect::Graph) appId = TRY(RequireApplication(appName));
    std::string schema = TRY(ReadFileText(templatePath, ScimTemplateMaxBytes));
    schema = FillScimTemplate(std::move(schema), appSpId, appSpScimId);
    std::string jobId;
    if (dialect == AzDialect::Graph) {
        TRY(requireScimTemplate(authorization, appSpId, appName));
        jobId = TRY(existingScimJob(authorization, appSpId));
        if (!jobId.empty()) {
            MainLoggerInstance().Infof("The provisioning job {} exists already: its schema is uploaded again", jobId);
        }
    }
    if (jobId.empty()) jobId = TRY(CreateProvisioningJob(authorization, appSpId));
    if (jobId.empty() && dialect == AzDialect::Graph) {
        // The service principal's name goes into the URL then.
        jobId = TRY(CheckedId(IdShape::SynchronizationJob, fixedJobId(appSpScimId),
                              fmt::format("the job id made from the first service-principal name of '{}'", appName),
                              "Microsoft Graph's answer to the job's creation named no id; the name was printed by " +
                                  AzCommandLine(ServicePrincipalScimIdLookupArgs(dialect, appName))));
    }
    TRY(DeployAppSchema(schema, appSpId, appSpScimId, authorization, jobId));
    const std::string address = fmt::format("https://{}/vrx/", config.GetString("NGINX_PUBLIC_IP_ADDRESS"));
    if (dialect == AzDialect::Graph) {
        TRY(ExecuteCmdThroughLag(AppUpdateArgs(appId, AppAddressOptions(dialect, address)), LagCall::Object,
                                 fmt::format("the application {}", appId)));
        return {};
    }
    return UpdateApp(appName, AppAddressOptions(dialect, address));
}

}  // namespace quenda
