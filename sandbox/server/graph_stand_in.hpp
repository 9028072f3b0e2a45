#pragma once
// The stand-in for Microsoft Graph that the simulated management server serves beside its own
// interface (quenda's GRAPH_BASE_ADDRESS points at the same port in the demo): the beta
// synchronization requests of quenda's SCIM set-up, creating a job on a service principal and
// uploading the job's schema. Given the sandbox's directory, it knows only the service principals
// of the sandbox az's tenant; without one it takes any.

#include "server/answer.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quenda::sandbox {

// Owns the jobs made so far. Not locked: its owner serializes the calls, and writes Jobs() into
// its state file after a call that changed them.
class GraphStandIn {
public:
    explicit GraphStandIn(std::string azureDir) : azureDir_(std::move(azureDir)) {}

    struct Reply {
        Answer answer;
        bool jobsChanged = false;
    };

    [[nodiscard]] static bool Serves(const std::string& path) { return path.starts_with("/beta/"); }
    [[nodiscard]] Reply Serve(const httplib::Request& request);
    [[nodiscard]] const std::vector<nlohmann::json>& Jobs() const { return jobs_; }

private:
    std::string azureDir_;
    std::vector<nlohmann::json> jobs_;
};

}  // namespace quenda::sandbox
