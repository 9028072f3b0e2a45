#include "azure/graph_provisioning.hpp"

#include "azure/az_commands.hpp"
#include "azure/az_settings.hpp"
#include "azure/azure_cli.hpp"
#include "azure/directory_objects.hpp"
#include "azure/execute_cmd.hpp"
#include "base/file_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"

#include <fmt/format.h>

namespace quenda {

namespace {

[[nodiscard]] std::string graphBase() { return ConfigStoreInstance().GetString("GRAPH_BASE_ADDRESS"); }

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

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
    http::Exchange exchange = http::SendOnce(request, options);
    if (exchange.error) return Fail(*exchange.error);
    return std::move(*exchange.response);
}

Result<void> CreateProvisioningJob(const std::string& accessToken, const std::string& appId) {
    const std::string url = fmt::format("{}/beta/servicePrincipals/{}/synchronization/jobs", graphBase(), appId);
    http::Response response = TRY(HttpRequest("POST", url, ProvisioningJobBody, accessToken));
    if (response.status != 201) {
        return Fail(fmt::format("got unexpected http status code: {} for creating a provision job", response.status));
    }
    return {};
}

Result<void> DeployAppSchema(const std::string& body, const std::string& appId, const std::string& appScimId,
                             const std::string& accessToken) {
    const std::string url =
        fmt::format("{}/beta/servicePrincipals/{}/synchronization/jobs/scim.7868462e3eae47bb9d58896e03ce6c43.{}/schema",
                    graphBase(), appId, appScimId);
    http::Response response = TRY(HttpRequest("PUT", url, body, accessToken));
    if (response.status != 204) {
        return Fail(
            fmt::format("got unexpected http status code: {} for deploying app SCIM schmea", response.status));
    }
    return {};
}

Result<void> GenerateAppScimTemplate(const std::string& templatePath) {
    auto token = GetGraphAccessToken();
    if (!token) return Fail(Error::Wrap("failed in getting an access token for Graph API", token.error()));
    const std::string authorization = "Bearer " + *token;
    ConfigStore& config = ConfigStoreInstance();
    const std::string appSpId = TRY(GetSpId(config.GetString("APP_NAME")));
    const std::string appSpScimId = TRY(GetSpScimId(config.GetString("APP_NAME")));
    std::string schema = TRY(ReadFileText(templatePath));
    replaceAll(schema, "APP_SP_ID", appSpId);
    replaceAll(schema, "APP_SP_SCIM_IP", appSpScimId);
    TRY(CreateProvisioningJob(authorization, appSpId));
    TRY(DeployAppSchema(schema, appSpId, appSpScimId, authorization));
    const std::string address = fmt::format("https://{}/vrx/", config.GetString("NGINX_PUBLIC_IP_ADDRESS"));
    return UpdateApp(config.GetString("APP_NAME"), AppAddressOptions(TRY(ConfiguredAzDialect()), address));
}

}  // namespace quenda
