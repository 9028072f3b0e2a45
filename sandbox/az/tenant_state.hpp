#pragma once
// The simulated tenant that the sandbox's az keeps between calls: one JSON document in the
// sandbox directory (state_files.hpp names it). Calls may overlap (the deployment watcher polls
// while nothing else runs, but a user may call az by hand), so each call holds a lock on
// the directory from reading the document to writing it back.

#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "well_known_ids.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace quenda::sandbox {

// Owns the lock file's descriptor; the lock goes with it.
class TenantState {
public:
    // Takes the tenant's lock file and reads the tenant's file (an empty tenant when it is missing).
    [[nodiscard]] static Result<TenantState> Open(const std::string& dir);

    [[nodiscard]] nlohmann::json& Doc() { return doc_; }
    // Writes the document through a temporary file and a rename, so a reader never sees half.
    [[nodiscard]] Result<void> Save() const;
    // A new object id: GUID-shaped and counted, so runs are repeatable.
    [[nodiscard]] std::string NewId();

private:
    TenantState(UniqueFd lock, std::string dir, nlohmann::json doc)
        : lock_(std::move(lock)), dir_(std::move(dir)), doc_(std::move(doc)) {}

    UniqueFd lock_;
    std::string dir_;
    nlohmann::json doc_;
};

// The first element of one of the tenant's lists whose member has that value, or null.
[[nodiscard]] nlohmann::json* FindBy(nlohmann::json& list, const std::string& member, const std::string& value);

}  // namespace quenda::sandbox
