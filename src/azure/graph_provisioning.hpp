#pragma once
// SCIM provisioning of the registered application through Microsoft Graph: a synchronization
// job from the "scim" template, its schema uploaded from a template file, and the application's
// web addresses pointed at the management server. The token and ids come from az; the two
// synchronization requests go to Graph directly.

#include "base/error.hpp"
#include "http/http_client.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace quenda {

// The access token for Graph, printed by az and trimmed. Never logged or shown.
[[nodiscard]] Result<std::string> GetGraphAccessToken();

// One request with exactly two headers of ours, Authorization (accessToken as passed, callers
// put "Bearer " in front) and Content-Type: application/json, on a connection of its own,
// with no overall time limit (only the HTTP layer's bounds on a connection that is not made or a
// server gone silent). Any status is a response; only a failed exchange is an error.
[[nodiscard]] Result<http::Response> HttpRequest(const std::string& method, const std::string& url,
                                                 const std::string& body, const std::string& accessToken);

// POSTs the job-creation body; 201 is success. Returns the id of the job Graph made, from its
// answer, or empty when the answer names none that can stand in a URL. In the graph dialect a
// refusal for now (403, 409) or throttling is waited out a few times, and before each new try the
// jobs are looked at, so that a second job is never made (lag_retry.hpp); so are the other
// synchronization requests, which also wait for a service principal or job Graph does not show yet.
[[nodiscard]] Result<std::string> CreateProvisioningJob(const std::string& accessToken, const std::string& appId);

// PUTs the schema to the job jobId; 204 is success. Without a jobId, to the job id that one
// tenant's jobs once had (scim.<fixed middle part>.<appScimId>).
[[nodiscard]] Result<void> DeployAppSchema(const std::string& body, const std::string& appId,
                                           const std::string& appScimId, const std::string& accessToken,
                                           const std::string& jobId = {});

// The SCIM template's text with its two placeholders, APP_SP_ID and APP_SP_SCIM_IP, replaced by the
// service principal's object id and its first service-principal name.
[[nodiscard]] std::string FillScimTemplate(std::string schema, std::string_view appSpId,
                                           std::string_view appSpScimId);

// The most of a SCIM template file that is read: a schema is a few kilobytes (the shipped one
// under 3 KB), and a file in its place that never ends (/dev/zero) must not hold the run.
inline constexpr std::size_t ScimTemplateMaxBytes = 4u << 20;

// The whole set-up for APP_NAME with the SCIM template file at templatePath; a template larger
// than ScimTemplateMaxBytes fails as a file that cannot be read does. In the graph dialect the
// service principal and the application are the one of exactly that name, each found before
// anything is made (directory_objects.hpp).
[[nodiscard]] Result<void> GenerateAppScimTemplate(const std::string& templatePath);

// The job-creation body, byte for byte as Graph has always been sent it.
inline constexpr const char* ProvisioningJobBody = "\n{ \n    \"templateId\": \"scim\"\n}";
// Written on standard error before the fatal line when Graph refuses a synchronization call
// (403, or 401 as the synchronization calls are reported to answer a missing permission).
[[nodiscard]] std::string GraphRefusalHint(long status);
// The synchronization template the job is made from.
inline constexpr const char* ScimTemplateId = "scim";

}  // namespace quenda
