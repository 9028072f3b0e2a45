#pragma once
// The simulated tenant that the sandbox's az keeps between calls: one JSON document,
// azure.json, in the sandbox directory. Calls may overlap (the deployment watcher polls
// while nothing else runs, but a user may call az by hand), so each call holds a lock on
// the directory from reading the document to writing it back.

#include "base/error.hpp"
#include "base/unique_fd.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace quenda::sandbox {

// Owns the lock file's descriptor; the lock goes with it.
class TenantState {
public:
    // Locks dir/azure.lock and reads dir/azure.json (an empty tenant when it is missing).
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

}  // namespace quenda::sandbox
