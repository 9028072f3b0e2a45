#include "az/tenant_state.hpp"

#include "base/errno_text.hpp"
#include "base/file_text.hpp"
#include "state_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <fmt/format.h>

namespace quenda::sandbox {

namespace {

nlohmann::json emptyTenant() {
    return {{"account", nullptr},        {"users", nlohmann::json::array()},
            {"applications", nlohmann::json::array()}, {"servicePrincipals", nlohmann::json::array()},
            {"groups", nlohmann::json::array()},        {"resourceGroups", nlohmann::json::array()},
            {"deployments", nlohmann::json::array()},   {"resources", nlohmann::json::array()},
            {"providers", nlohmann::json::object()},    {"nextId", 1}};
}

}  // namespace

Result<TenantState> TenantState::Open(const std::string& dir) {
    const std::string lockPath = SandboxFile(dir, TenantLockFileName);
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) return Fail(SystemError("open", lockPath, errno));
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return Fail(SystemError("flock", lockPath, errno));
    }
    const std::string path = SandboxFile(dir, TenantFileName);
    if (::access(path.c_str(), F_OK) != 0) return TenantState(std::move(lock), dir, emptyTenant());
    std::string text = TRY(ReadFileText(path));
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return Fail(fmt::format("{} is not a JSON object", path));
    // Members added by later versions of the sandbox start empty in an older directory.
    const nlohmann::json empty = emptyTenant();
    for (const auto& [key, value] : empty.items()) {
        if (!doc.contains(key)) doc[key] = value;
    }
    return TenantState(std::move(lock), dir, std::move(doc));
}

Result<void> TenantState::Save() const {
    const std::string path = SandboxFile(dir_, TenantFileName);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << doc_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        if (!out.flush()) return Fail(fmt::format("cannot write {}", temporary));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) return Fail(SystemError("rename", temporary, errno));
    return {};
}

std::string TenantState::NewId() {
    const std::int64_t n = doc_.value("nextId", std::int64_t{1});
    doc_["nextId"] = n + 1;
    return fmt::format("5a4db0c5-0000-4000-8000-{:012d}", n);
}

nlohmann::json* FindBy(nlohmann::json& list, const std::string& member, const std::string& value) {
    for (auto& element : list) {
        if (element.value(member, std::string()) == value) return &element;
    }
    return nullptr;
}

}  // namespace quenda::sandbox
