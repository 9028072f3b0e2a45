#pragma once
// Directory operations on the Azure AD tenant: service principals, the application, groups
// and their members. Each runs rows of the az contract through ExecuteCmd and returns the
// first failure unchanged. The application and its service principal are created by
// AzureCLI::CreateApp and AzureCLI::CreateSP, defined beside these.
//
// In the graph dialect every look-up by name whose result is used as one object takes the one
// object of exactly that name: two or more fail naming their ids, and an id that is no GUID
// fails before it goes into a URL or an argument (object_ids.hpp). Where the step cannot go on
// without the object, none fails too, saying what to run. Calls on an object by its id wait for
// Azure to show a new one, and nothing is created twice (lag_retry.hpp).

#include "base/error.hpp"
#include "core/child_deadline.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quenda {

inline constexpr const char* IntegratedAppTag = "WindowsAzureActiveDirectoryIntegratedApp";

// Adds one tag to the service principal GetSpId finds.
[[nodiscard]] Result<void> AddSpTag(const std::string& appName, const std::string& tag);
// Classic: the object id of the first service principal named appName, trimmed; empty when az
// printed none. Graph: the one service principal of exactly that name, none a failure.
[[nodiscard]] Result<std::string> GetSpId(const std::string& appName);
// The first service-principal name of the service principal named appName, trimmed, found as
// GetSpId finds it.
[[nodiscard]] Result<std::string> GetSpScimId(const std::string& appName);
// Runs the application update for appName with args appended, each as one argument. Graph:
// the application RequireApplication finds.
[[nodiscard]] Result<void> UpdateApp(const std::string& appName, const std::vector<std::string>& args);
// Creates a group, then pauses 3 seconds whether or not that worked, to let the directory settle.
// The classic dialect's; the graph one's EnsureGroup waits for the group to be listed instead.
[[nodiscard]] Result<void> CreateGroup(const std::string& name);
// Graph only: the id of the one group of exactly that name, none when there is none; two or
// more of that name fail, naming their ids; an id that is no GUID fails, quoting it. The look-up's
// az is ended at the deadline.
[[nodiscard]] Result<std::optional<std::string>> FindGroup(const std::string& name, const ChildDeadline& deadline = {});
// Graph only: the object id of the one application of exactly that name, as FindGroup.
[[nodiscard]] Result<std::optional<std::string>> FindApplication(const std::string& name,
                                                                 const ChildDeadline& deadline = {});
// Graph only: as FindApplication, for a step that needs the application: none fails, saying to
// run deploy-app first.
[[nodiscard]] Result<std::string> RequireApplication(const std::string& name);
enum class GroupOutcome { Created, Existed };
// CreateGroup, except that in the graph dialect a group of exactly that name is used as it is
// (a re-run would otherwise make a second one: display names are not unique), and a new one is
// looked for by its name until Graph lists it (at most LagBound in pauses, lag_retry.hpp), in
// place of the fixed pause; a creation whose answer leaves in doubt whether it made the group is
// never sent again.
[[nodiscard]] Result<GroupOutcome> EnsureGroup(const std::string& name);
// Adds the user with that user principal name to the group; in the graph dialect a member
// already there is success, a group or user that is not there is a failure, and a group that
// Graph does not show yet (404) is asked for again (lag_retry.hpp).
[[nodiscard]] Result<void> AddMemberToGroup(const std::string& groupName, const std::string& userEmail);

// The group's mail nickname: the name with every blank replaced by a full stop, letter case kept.
[[nodiscard]] std::string MailNickname(const std::string& name);

}  // namespace quenda
