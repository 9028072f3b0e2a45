#pragma once
// One call of the stateful az as its handler sees it: the flags it was given, the tenant it
// changes, the dialect it answers in, and the two ways it ends (a value printed through --query
// and --output, or an ERROR line).

#include "az/flag_parser.hpp"
#include "az/sandbox_settings.hpp"
#include "az/tenant_state.hpp"
#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quenda::sandbox {

// az's exit statuses beyond 1: a command line it cannot read, and a resource that is not there.
inline constexpr int ArgumentErrorExit = 2;
inline constexpr int ResourceErrorExit = 3;

// Borrows the tenant, which the caller keeps open (and locked) for the whole call.
class Call {
public:
    Call(TenantState& state, Dialect dialect, ParsedFlags flags)
        : state_(state), doc_(state.Doc()), dialect_(dialect), flags_(std::move(flags)) {}

    [[nodiscard]] bool Has(const std::string& name) const { return flags_.Has(name); }
    [[nodiscard]] std::string Get(const std::string& name) const { return flags_.First(name); }
    [[nodiscard]] std::vector<std::string> GetAll(const std::string& name) const { return flags_.All(name); }
    [[nodiscard]] const std::vector<std::string>& Words() const { return flags_.words; }
    [[nodiscard]] nlohmann::json& Doc() { return doc_; }
    [[nodiscard]] TenantState& State() { return state_; }
    [[nodiscard]] Dialect Mode() const { return dialect_; }
    [[nodiscard]] bool ShowsClassic() const { return dialect_ != Dialect::Graph; }
    [[nodiscard]] bool ShowsGraph() const { return dialect_ != Dialect::Classic; }

    // The value of --body as az expands it (azure-cli core/commands/__init__.py
    // _expand_file_prefixed_files): "@-" is the whole standard input, "@path" a file's text.
    [[nodiscard]] Result<std::string> Body() const;
    // How many bytes of standard input this call read, when it read any, for the call log.
    [[nodiscard]] static std::optional<std::size_t> StandardInputRead();

    // The tenant is saved after this call even if it fails: what it changed is Azure's own doing
    // (a read counted against a new object's lag, an object made by a call that answers an error).
    void KeepTenantChanges() { keepChanges_ = true; }
    [[nodiscard]] bool TenantChangesKept() const { return keepChanges_; }

    // Prints a value through --query and --output, as az does; returns the exit status.
    [[nodiscard]] int Emit(const nlohmann::json& value);
    // Writes az's ERROR line and returns the exit status.
    [[nodiscard]] static int Fail(const std::string& message, int code = 1);

private:
    TenantState& state_;
    nlohmann::json& doc_;
    Dialect dialect_;
    ParsedFlags flags_;
    bool keepChanges_ = false;
};

}  // namespace quenda::sandbox
