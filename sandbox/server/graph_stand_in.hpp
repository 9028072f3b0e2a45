#pragma once
// The stand-in for Microsoft Graph that the simulated management server serves beside its own
// interface (quenda's GRAPH_BASE_ADDRESS points at the same port in the demo): the
// synchronization requests of quenda's SCIM set-up, on beta and on v1.0 as Graph serves them:
// the templates a service principal offers, creating a job on it and uploading the job's schema.
// Given the sandbox's directory, it knows only the service principals of the sandbox az's tenant;
// without one it takes any, as if each were made from the non-gallery application template.
//
// In the graph dialect it answers as today's Graph does: a job's id is tenant-specific and new
// each time, and a job must use one of the principal's templates. The classic and both dialects
// keep the fixed ids of old. Asked to (QUENDA_SANDBOX_GRAPH_FORBIDDEN=1 in vrx-sim's
// environment), it refuses every synchronization request as Graph refuses a signed-in user
// without the directory role for them.
//
// Graph as it answers while it catches up or sheds load (GraphLag; in vrx-sim's environment):
//   QUENDA_SANDBOX_LAG_READS=n       a job made is unseen by its first n requests: its schema
//                                    answers 404 and the job lists leave it out
//                                    (terraform-provider-azuread waits for a new job to appear,
//                                    internal/services/synchronization)
//   QUENDA_SANDBOX_SYNC_REFUSALS=n   the first n synchronization requests on each service
//                                    principal answer 403, then 409, in turn, as a new service
//                                    principal's synchronization does for a while (the statuses
//                                    terraform-provider-azuread retries, synchronizationRetryFunc;
//                                    the 409's body is the sandbox's own)
//   QUENDA_SANDBOX_GRAPH_THROTTLE=n  the first n requests answer 429 with Retry-After
//   QUENDA_SANDBOX_RETRY_AFTER=s     that Retry-After in seconds (default 2) ("Microsoft Graph
//                                    throttling guidance", learn.microsoft.com)

#include "dialect.hpp"
#include "server/answer.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenda::sandbox {

// What of Graph's catching up and shedding load the stand-in shows; nothing by default.
struct GraphLag {
    int lagReads = 0;
    int refusals = 0;
    int throttled = 0;
    int retryAfterSeconds = 2;

    // From the QUENDA_SANDBOX_* variables above; one unset or not a whole number keeps its default.
    [[nodiscard]] static GraphLag FromEnvironment();
};

struct GraphStandInOptions {
    std::string azureDir;  // the sandbox's directory, or empty
    Dialect dialect = Dialect::Both;
    bool forbidden = false;  // every synchronization request answers 403
    GraphLag lag{};
};

// Owns the jobs made so far. Not locked: its owner serializes the calls, and writes Jobs() into
// its state file after a call that changed them.
class GraphStandIn {
public:
    explicit GraphStandIn(GraphStandInOptions options) : options_(std::move(options)) {}

    struct Reply {
        Answer answer;
        bool jobsChanged = false;
    };

    [[nodiscard]] static bool Serves(const std::string& path) {
        return path.starts_with("/beta/") || path.starts_with("/v1.0/");
    }
    [[nodiscard]] Reply Serve(const httplib::Request& request);
    [[nodiscard]] const std::vector<nlohmann::json>& Jobs() const { return jobs_; }

private:
    // The tenant's service principal of that id; nullopt when the tenant has none.
    [[nodiscard]] std::optional<nlohmann::json> principal(const std::string& id) const;

    // An answer of Graph catching up or shedding load, when this request gets one.
    [[nodiscard]] std::optional<Answer> laggingAnswer(const std::string& path);

    GraphStandInOptions options_;
    std::vector<nlohmann::json> jobs_;
    int throttledSoFar_ = 0;
    std::map<std::string, int> refusedSoFar_;  // by service principal id
};

}  // namespace quenda::sandbox
