#pragma once
// The files both simulators keep in one sandbox directory, named here once: the sandbox's az
// keeps the tenant (and the lock its calls take) there; the simulated management server, given
// the directory with --azure-dir, reads the tenant for its Graph stand-in and its LDAP browse;
// `az sandbox show` reads the server's file, which demo.sh names to vrx-sim with --state-file.

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

namespace quenda::sandbox {

inline constexpr const char* TenantFileName = "azure.json";
inline constexpr const char* TenantLockFileName = "azure.lock";
inline constexpr const char* ManagementServerFileName = "vrx.json";

[[nodiscard]] inline std::string SandboxFile(const std::string& dir, const char* name) { return dir + "/" + name; }

// The other simulator's file as it stands: null when it is missing or holds no JSON object. Read
// whole and without the lock, because each simulator writes its file through a temporary file and
// a rename: a reader sees one version or the other, never half of one.
[[nodiscard]] inline nlohmann::json ReadOtherSimulatorsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    return doc.is_object() ? doc : nlohmann::json();
}

}  // namespace quenda::sandbox
