#pragma once
// The files the simulators keep in one sandbox directory, named here once: the sandbox's az
// keeps the tenant (and the lock its calls take), the domain's certificate and its call log
// there; the simulated management server, given the directory with --azure-dir, reads the
// tenant for its Graph stand-in and its LDAP browse; ldaps-sim serves the certificate;
// `az sandbox show` reads the server's file, which demo.sh names to vrx-sim with --state-file.

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

namespace quenda::sandbox {

inline constexpr const char* TenantFileName = "azure.json";
inline constexpr const char* TenantLockFileName = "azure.lock";
inline constexpr const char* ManagementServerFileName = "vrx.json";
// The managed domain's current secure-LDAP certificate with its key (PEM, owner-only), which
// ldaps-sim serves.
inline constexpr const char* SecureLdapCertificateFileName = "secure-ldap.pem";
// One JSON line per call of the sandbox's az: its arguments, and how much of standard input
// it read (never what).
inline constexpr const char* AzCallLogFileName = "az-calls.jsonl";

[[nodiscard]] inline std::string SandboxFile(const std::string& dir, const char* name) { return dir + "/" + name; }

// An uploaded certificate while the domain is still updating to it, named by its thumbprint, so
// that an upload whose call was cut short never stands in for the one the tenant waits for.
[[nodiscard]] inline std::string PendingCertificateFile(const std::string& dir, const std::string& thumbprint) {
    return dir + "/secure-ldap-pending-" + thumbprint + ".pem";
}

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
