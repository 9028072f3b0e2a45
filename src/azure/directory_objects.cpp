#include "azure/directory_objects.hpp"

#include "azure/az_commands.hpp"
#include "azure/azure_cli.hpp"
#include "azure/az_settings.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/lag_retry.hpp"
#include "azure/object_ids.hpp"
#include "azure/tsv_lines.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "core/pause.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace quenda {

namespace {

constexpr std::chrono::seconds GroupSettlePause{3};

// Ids of a list lookup, with the line feeds between several matches removed, so two ids
// printed on two lines become one text; az answers one id when the name is unique. The classic
// dialect's rows only: the graph dialect takes the one object of a name or none.
std::string joinedIds(std::string output) {
    std::erase(output, '\n');
    return TrimBlankSpace(output);
}

// What to do when the object a step needs is not there.
constexpr std::string_view RunDeployAppFirst = "run quenda deploy-app first";
// deploy-app finds none of what it has just made or found: Graph lists a new object everywhere
// only after a while.
constexpr std::string_view ListedLater = "Azure lists a new one only after a while: run quenda deploy-app again";

// Runs a look-up by exact name that prints one value a line, one for each object of that name.
// Display names are not unique in Azure AD: two objects of one name are a choice quenda cannot
// make for the administrator.
Result<std::optional<std::string>> theOneListed(const AzArgs& lookup, const char* kind, const std::string& name,
                                                const ChildDeadline& deadline) {
    std::vector<std::string> values = TsvLines(TRY(ExecuteCmdWithin(lookup, deadline)));
    if (values.empty()) return std::nullopt;
    if (values.size() > 1) {
        return Fail(Error::Plain(
            fmt::format("{} {}s are named '{}' ({}): delete or rename all but one, then run quenda again",
                        values.size(), kind, name, fmt::join(values, ", ")),
            LookUpFailure::Ambiguous));
    }
    return std::move(values.front());
}

// The object id of the one object the look-up lists, checked before it goes into a URL or an
// argument; none when the look-up lists none.
Result<std::optional<std::string>> theOneNamed(const AzArgs& lookup, const char* kind, const std::string& name,
                                               const ChildDeadline& deadline = {}) {
    auto id = TRY(theOneListed(lookup, kind, name, deadline));
    if (!id) return std::nullopt;
    return TRY(CheckedId(IdShape::Object, std::move(*id), fmt::format("the id of the {} '{}'", kind, name),
                         "printed by " + AzCommandLine(lookup)));
}

// An object the step cannot go on without: none ends it, saying what to do.
Result<std::string> required(std::optional<std::string> found, const char* kind, const std::string& name,
                             std::string_view whenNone) {
    if (!found) return Fail(fmt::format("no {} is named '{}': {}", kind, name, whenNone));
    return std::move(*found);
}

// The ids of the application and of its service principal that Graph made, from its answer to the
// instantiation; the service principal's is left empty when the answer names none of a GUID's shape.
Result<AzureCLI::RegisteredApp> instantiatedApp(const std::string& output, const std::string& appName) {
    constexpr std::string_view Answer = "Microsoft Graph's answer to the application's instantiation";
    std::string id;
    std::string spId;
    try {
        const nlohmann::json answer = nlohmann::json::parse(output);
        id = answer.at("application").at("id").get<std::string>();
        if (answer.contains("servicePrincipal") && answer["servicePrincipal"].is_object()) {
            spId = answer["servicePrincipal"].value("id", std::string());
        }
    } catch (const nlohmann::json::exception&) {
    }
    if (id.empty()) return Fail(fmt::format("{} names no application id: {}", Answer, TrimBlankSpace(output)));
    AzureCLI::RegisteredApp app{appName, {}, {}, true};
    app.applicationId = TRY(CheckedId(IdShape::Object, std::move(id), fmt::format("the id of the application '{}'", appName),
                                      fmt::format("read from {}", Answer)));
    if (HasIdShape(IdShape::Object, spId)) app.servicePrincipalId = std::move(spId);
    return app;
}

// How long quenda looks for what a creation may have made, in words.
[[nodiscard]] std::string lagBoundText() {
    return fmt::format("{} minutes", std::chrono::duration_cast<std::chrono::minutes>(LagBound).count());
}

// A creation that failed in a way that may still have made the object (CreationInDoubt): said on
// an info line, so that the look-ups that follow are understood. False for any other failure.
bool createdInDoubt(const Error& failure, std::string_view what) {
    const AzureAnswer answer = AnswerOfAzFailure(failure.Text());
    if (!CreationInDoubt(answer)) return false;
    MainLoggerInstance().Infof(
        "Microsoft Graph answered the creation of {} with {}, which it also does while it goes on making it: quenda "
        "looks for it by its name rather than making it again",
        what, answer.status);
    return true;
}

// Current releases: an application of exactly that name is reused; else one is made from the
// application template for applications outside the gallery, since only those can be
// provisioned over SCIM. Either way the audience and the addresses are set as for a new one.
// The instantiation is never sent twice: when its answer leaves it in doubt, the application is
// looked for by its name.
Result<AzureCLI::RegisteredApp> createOrReuseApp(const std::string& appName, const std::string& url) {
    AzureCLI::RegisteredApp app{appName, {}, {}, false};
    if (auto found = TRY(FindApplication(appName))) {
        MainLoggerInstance().Infof("The application '{}' exists already: it is used, not made again", appName);
        app.applicationId = *found;
    } else {
        const std::string graphBase = ConfigStoreInstance().GetString("GRAPH_BASE_ADDRESS");
        Result<std::string> made = ExecuteCmd(AppInstantiateArgs(graphBase, appName));
        if (made) {
            app = TRY(instantiatedApp(*made, appName));
        } else {
            const std::string what = fmt::format("the application '{}'", appName);
            if (InterruptRequested() || !createdInDoubt(made.error(), what)) return std::unexpected(made.error());
            auto found = TRY(AwaitListed([&] { return FindApplication(appName); }, what));
            if (!found) {
                return Fail(fmt::format("{}: quenda did not make {} again, and Azure listed none within {}: run quenda "
                                        "deploy-app again, which looks for it first",
                                        TrimBlankSpace(made.error().Text()), what, lagBoundText()));
            }
            app.applicationId = *found;
            app.madeNow = true;
        }
    }
    std::vector<std::string> settings = {"--sign-in-audience", "AzureADMultipleOrgs"};
    for (auto& option : AppAddressOptions(AzDialect::Graph, url)) settings.push_back(std::move(option));
    // Right after the instantiation Graph may not show the application yet.
    TRY(ExecuteCmdThroughLag(AppUpdateArgs(app.applicationId, settings), LagCall::Object,
                             fmt::format("the application {}", app.applicationId)));
    return app;
}

// The tags `az rest` printed as a JSON list; null or nothing when the object has none.
Result<std::vector<std::string>> parseTags(const std::string& output) {
    if (TrimBlankSpace(output).empty()) return std::vector<std::string>{};
    try {
        const nlohmann::json tags = nlohmann::json::parse(output);
        if (tags.is_null()) return std::vector<std::string>{};
        return tags.get<std::vector<std::string>>();
    } catch (const nlohmann::json::exception&) {
        return Fail("the service principal's tags are not a list of texts: " + TrimBlankSpace(output));
    }
}

[[nodiscard]] std::string tagsBody(const std::vector<std::string>& tags) {
    std::string list = "[";
    for (const auto& tag : tags) {
        if (list.size() > 1) list += ',';
        list += JsonQuote(tag);
    }
    list += ']';
    return JsonObjectWriter().Raw("tags", list).Finish();
}

// Current releases cannot add a tag, so the list is read from Microsoft Graph and written back
// whole with the tag appended; a tag already there is left as it is rather than doubled. The id
// goes into the URL: callers pass one that theOneNamed checked.
Result<void> addTagThroughGraph(const std::string& spId, const std::string& tag) {
    const std::string graphBase = ConfigStoreInstance().GetString("GRAPH_BASE_ADDRESS");
    // A service principal made moments ago may not be readable yet.
    const std::string what = fmt::format("the service principal {}", spId);
    std::vector<std::string> tags =
        TRY(parseTags(TRY(ExecuteCmdThroughLag(ServicePrincipalTagsReadArgs(graphBase, spId), LagCall::Object, what))));
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return {};
    tags.push_back(tag);
    TRY(ExecuteCmdThroughLag(ServicePrincipalTagsWriteArgs(graphBase, spId, tagsBody(tags)), LagCall::Object, what));
    return {};
}

Result<void> addTag(AzDialect dialect, const std::string& spId, const std::string& tag) {
    if (dialect == AzDialect::Graph) return addTagThroughGraph(spId, tag);
    TRY(ExecuteCmd(ServicePrincipalTagAddArgs(spId, tag)));
    return {};
}

}  // namespace

void AzureCLI::registerApp(RegisteredApp app) {
    std::lock_guard lock(registeredMutex_);
    registered_ = std::move(app);
}

std::optional<AzureCLI::RegisteredApp> AzureCLI::registeredApp(const std::string& name) {
    std::lock_guard lock(registeredMutex_);
    if (!registered_ || registered_->name != name) return std::nullopt;
    return registered_;
}

Result<void> AzureCLI::CreateApp(const std::string& appDisplayName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const std::string url = ConfigStoreInstance().GetString("app.url");
    if (dialect == AzDialect::Graph) {
        registerApp(TRY(createOrReuseApp(appDisplayName, url)));
        return {};
    }
    TRY(ExecuteCmd(AppCreateArgs(appDisplayName, url)));
    return {};
}

Result<void> AzureCLI::CreateSP(const std::string& appDisplayName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    if (dialect == AzDialect::Graph) {
        // An application made from a template comes with its service principal; a reused one
        // may have one already. The one the instantiation named goes by its id: Graph lists a
        // new one only after a while.
        const std::optional<RegisteredApp> registered = registeredApp(appDisplayName);
        if (registered && !registered->servicePrincipalId.empty()) {
            return addTag(dialect, registered->servicePrincipalId, IntegratedAppTag);
        }
        const AzArgs lookup = ServicePrincipalIdLookupArgs(dialect, appDisplayName);
        const auto lookUp = [&] { return theOneNamed(lookup, "service principal", appDisplayName); };
        const std::string what = fmt::format("the service principal of '{}'", appDisplayName);
        // One made with the application in this run is coming: it is waited for.
        std::optional<std::string> spId =
            registered && registered->madeNow ? TRY(AwaitListed(lookUp, what)) : TRY(lookUp());
        if (spId) return addTag(dialect, *spId, IntegratedAppTag);
        const std::string appId =
            registered ? registered->applicationId
                       : TRY(required(TRY(FindApplication(appDisplayName)), "application", appDisplayName, ListedLater));
        TRY(ExecuteCmd(ServicePrincipalCreateArgs(appId)));
        const std::string made =
            TRY(required(TRY(AwaitListed(lookUp, what)), "service principal", appDisplayName, ListedLater));
        return addTag(dialect, made, IntegratedAppTag);
    }
    const std::string appId = joinedIds(TRY(ExecuteCmd(AppIdLookupArgs(dialect, appDisplayName, TsvOption::Short))));
    TRY(ExecuteCmd(ServicePrincipalCreateArgs(appId)));
    const std::string spId = joinedIds(TRY(ExecuteCmd(ServicePrincipalIdLookupArgs(dialect, appDisplayName))));
    return addTag(dialect, spId, IntegratedAppTag);
}

Result<std::string> GetSpId(const std::string& appName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    if (dialect == AzDialect::Graph) {
        return required(TRY(theOneNamed(ServicePrincipalIdLookupArgs(dialect, appName), "service principal", appName)),
                        "service principal", appName, RunDeployAppFirst);
    }
    return TrimBlankSpace(TRY(ExecuteCmd(FirstServicePrincipalIdLookupArgs(appName))));
}

Result<std::string> GetSpScimId(const std::string& appName) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const AzArgs lookup = ServicePrincipalScimIdLookupArgs(dialect, appName);
    if (dialect == AzDialect::Graph) {
        // A name, not an object id: it is filled into the schema, and checked where it would
        // make a job's id.
        return required(TRY(theOneListed(lookup, "service principal", appName, {})), "service principal", appName,
                        RunDeployAppFirst);
    }
    return TrimBlankSpace(TRY(ExecuteCmd(lookup)));
}

Result<std::string> RequireApplication(const std::string& name) {
    return required(TRY(FindApplication(name)), "application", name, RunDeployAppFirst);
}

Result<void> AddSpTag(const std::string& appName, const std::string& tag) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    const std::string spId = TRY(GetSpId(appName));
    return addTag(dialect, spId, tag);
}

Result<void> UpdateApp(const std::string& appName, const std::vector<std::string>& args) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    if (dialect == AzDialect::Graph) {
        const std::string appId = TRY(RequireApplication(appName));
        TRY(ExecuteCmdThroughLag(AppUpdateArgs(appId, args), LagCall::Object, fmt::format("the application {}", appId)));
        return {};
    }
    // Trimmed only: line breaks between several ids stay, unlike in CreateSP.
    const std::string appId = TrimBlankSpace(TRY(ExecuteCmd(AppIdLookupArgs(dialect, appName, TsvOption::Long))));
    TRY(ExecuteCmd(AppUpdateArgs(appId, args)));
    return {};
}

std::string MailNickname(const std::string& name) {
    std::string nickname = name;
    std::replace(nickname.begin(), nickname.end(), ' ', '.');
    return nickname;
}

Result<void> CreateGroup(const std::string& name) {
    Result<std::string> created = ExecuteCmd(GroupCreateArgs(name, MailNickname(name)));
    Pause(GroupSettlePause);
    if (!created) return std::unexpected(std::move(created).error());
    return {};
}

Result<std::optional<std::string>> FindGroup(const std::string& name, const ChildDeadline& deadline) {
    return theOneNamed(GroupIdLookupArgs(name), "group", name, deadline);
}

Result<std::optional<std::string>> FindApplication(const std::string& name, const ChildDeadline& deadline) {
    return theOneNamed(AppIdLookupArgs(AzDialect::Graph, name, TsvOption::Short), "application", name, deadline);
}

Result<GroupOutcome> EnsureGroup(const std::string& name) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    if (dialect != AzDialect::Graph) {
        TRY(CreateGroup(name));
        return GroupOutcome::Created;
    }
    if (TRY(FindGroup(name))) return GroupOutcome::Existed;
    // In place of the settling pause, the group is looked for by its name, as the next step looks
    // for it, until Graph lists it; a creation left in doubt is never sent again.
    Result<std::string> made = ExecuteCmd(GroupCreateArgs(name, MailNickname(name)));
    const std::string what = fmt::format("the group '{}'", name);
    if (!made && (InterruptRequested() || !createdInDoubt(made.error(), what))) return std::unexpected(made.error());
    if (TRY(AwaitListed([&] { return FindGroup(name); }, what))) return GroupOutcome::Created;
    if (!made) {
        return Fail(fmt::format("{}: quenda did not make {} again, and Azure listed none within {}: run quenda again, "
                                "which looks for it first",
                                TrimBlankSpace(made.error().Text()), what, lagBoundText()));
    }
    return Fail(fmt::format("Azure made {} but did not list it within {}: run quenda again, which uses it", what,
                            lagBoundText()));
}

Result<void> AddMemberToGroup(const std::string& groupName, const std::string& userEmail) {
    const AzDialect dialect = TRY(ConfiguredAzDialect());
    // Current releases resolve a group's name by prefix and fail on two matches
    // (role/custom.py, _resolve_group): the group goes by its id.
    std::string group = groupName;
    if (dialect == AzDialect::Graph) {
        auto id = TRY(FindGroup(groupName));
        if (!id) return Fail(fmt::format("the group '{}' is not found in the tenant", groupName));
        group = *id;
    }
    const AzArgs userLookup = UserIdLookupArgs(dialect, userEmail);
    std::string userId;
    if (dialect == AzDialect::Graph) {
        auto found = TRY(theOneNamed(userLookup, "user", userEmail));
        if (!found) return Fail(fmt::format("the tenant has no user with the user principal name '{}'", userEmail));
        userId = std::move(*found);
    } else {
        userId = TrimBlankSpace(TRY(ExecuteCmd(userLookup)));
    }
    if (dialect != AzDialect::Graph) {
        TRY(ExecuteCmd(GroupMemberAddArgs(group, userId)));
        return {};
    }
    // A second run finds the member there already, which the add would refuse. A group made
    // moments ago may not be readable yet.
    const std::string what = fmt::format("the group {}", group);
    if (TrimBlankSpace(TRY(ExecuteCmdThroughLag(GroupMemberCheckArgs(group, userId), LagCall::Object, what))) ==
        "true") {
        return {};
    }
    TRY(ExecuteCmdThroughLag(GroupMemberAddArgs(group, userId), LagCall::Object, what));
    return {};
}

}  // namespace quenda
