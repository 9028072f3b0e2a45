#pragma once
// How quenda waits for Azure where it lags behind its own answers or sheds load: one policy for
// every call that meets either, in the graph dialect (the classic dialect retries nothing).
//
// - A new application, service principal or group is not at once readable everywhere: Microsoft
//   Graph answers 404 for it for a while, and leaves it out of lists (hashicorp/terraform-provider-
//   azuread issue 4 and PR 86, "Application & Service Principal Creation should now wait on
//   replication"; issue 1802 shows the 404's text). The call is made again for about two minutes.
// - The synchronization calls on a new service principal answer 403 or 409 for a while: Terraform
//   retries both there (internal/services/synchronization, synchronizationRetryFunc). A few more
//   tries, then the refusal stands (and gets its permission hint).
// - Graph answers 429 when it throttles, and 503 when it is overloaded, with the pause it wants in
//   Retry-After ("Microsoft Graph throttling guidance" and "Microsoft Graph error responses" on
//   learn.microsoft.com): that pause is kept, else the growing one.
// - A creation is never sent twice: an answer that leaves in doubt whether it made the object
//   (the instantiation of an application template answers 404 while it goes on making both
//   objects: terraform-provider-azuread PR 1406, manicminer/hamilton PR 283) is followed by
//   look-ups by exact name, never by a second creation.

#include "azure/az_commands.hpp"
#include "base/error.hpp"
#include "http/http_client.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenda {

// What quenda can read of one answer of Azure: its HTTP status (0 when the answer does not say)
// and the pause Azure asked for, when it named one.
struct AzureAnswer {
    long status = 0;
    std::optional<std::chrono::seconds> retryAfter;
};

// The kinds of call the policy tells apart.
enum class LagCall {
    // Any call to Microsoft Graph: a throttled answer (429, 503) is waited out, nothing else.
    Throttled,
    // A call that reads or changes a directory object by its id: also 404, for the lag bound.
    Object,
    // A synchronization call on a service principal: also 403 and 409, SynchronizationTries times
    // in all, and 404 as for an object.
    Synchronization,
};

// The most the pauses of one call (or of one wait for an object to be listed) add up to: Graph's
// replication usually takes seconds, now and then a minute or more (terraform-provider-azuread
// PR 86 waits on it; issue 1811 shows it taking longer).
inline constexpr std::chrono::seconds LagBound{120};
// How often a synchronization call is made in all while Graph refuses it with 403 or 409.
inline constexpr int SynchronizationTries = 5;

// The pauses one call has made so far.
struct LagWaits {
    int retries = 0;
    int refusals = 0;  // of those, after a 403 or 409
    std::chrono::milliseconds waited{0};

    void Note(const AzureAnswer& answer, std::chrono::milliseconds pause);
};

// The pause before the retry-th retry: 1, 2, 4, 8, 16 seconds, then 30 at most.
[[nodiscard]] std::chrono::milliseconds GrowingPause(int retry);

// The pause before the next try of the call after this answer, or none when the answer stands:
// an answer the call's kind does not retry, a bound reached, or a Retry-After longer than the
// bound leaves.
[[nodiscard]] std::optional<std::chrono::milliseconds> NextLagPause(LagCall call, const AzureAnswer& answer,
                                                                    const LagWaits& waits);

// A Retry-After value: delta-seconds or an HTTP-date (RFC 9110, 10.2.3), the latter measured from
// now (a date past is no pause). None for anything else.
[[nodiscard]] std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                                  std::chrono::system_clock::time_point now);

// The status of an HTTP answer and its Retry-After.
[[nodiscard]] AzureAnswer AnswerOfResponse(const http::Response& response,
                                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The status that az's error text carries, where it can be read reliably (az never prints
// Retry-After, so there is none):
// - `az rest` fails with the HTTP reason phrase, then the body in parentheses
//   ("Not Found({"error":...})": azure-cli core/util.py, send_raw_request, `reason = r.reason`
//   and `reason += '({})'.format(r.text)`), after az's "ERROR: ";
// - `az ad` rows print Graph's message alone (role/_msgrpah/_graph_client.py, GraphError), which
//   says nothing of the status but for a missing object: Graph's fixed text of
//   Request_ResourceNotFound, "... does not exist or one of its queried reference-property objects
//   are not present.", is a 404.
// Anything else is status 0.
[[nodiscard]] AzureAnswer AnswerOfAzFailure(std::string_view errorText);

// Whether a failed creation may still have made the object: 404 (the instantiation above), 409
// (something of that kind is there), 429 and the server's own failures (5xx). Such a creation is
// followed by look-ups, never sent again.
[[nodiscard]] bool CreationInDoubt(const AzureAnswer& answer);

// Waits the pause through the pause seam, after an info line saying what quenda waits for and
// why; false when an interrupt cut it short. what: "the application 5a4db0c5-...".
[[nodiscard]] bool WaitForAzure(std::chrono::milliseconds pause, std::string_view what, const AzureAnswer& answer);

// Runs the row, and again after each pause the policy names for its failure; the last outcome is
// returned as ExecuteCmd gave it.
[[nodiscard]] Result<std::string> ExecuteCmdThroughLag(const AzArgs& args, LagCall call, std::string_view what);

// Sends the request through send, and again after each pause the policy names for its status; the
// last response is returned whatever its status. A failed exchange is returned at once.
[[nodiscard]] Result<http::Response> SendThroughLag(const std::function<Result<http::Response>()>& send, LagCall call,
                                                    std::string_view what);

// Looks up until the look-up finds the object or LagBound has passed in pauses: for an object
// quenda has just made (or may have made), which Graph lists only after a while. None when it is
// still not listed then; a failed look-up ends the wait with its error.
[[nodiscard]] Result<std::optional<std::string>> AwaitListed(
    const std::function<Result<std::optional<std::string>>()>& lookUp, std::string_view what);

}  // namespace quenda
