#pragma once
// Which releases the sandbox answers as, shared by both simulators: the sandbox's az reads it
// from QUENDA_SANDBOX_DIALECT on every call, the simulated management server's Graph stand-in is
// given it once (vrx-sim --dialect).

#include <optional>
#include <string_view>

namespace quenda::sandbox {

// The classic releases (before the move to Microsoft Graph), the current ones, or both at once.
enum class Dialect { Both, Classic, Graph };

// The dialect a word names; nullopt for any other word.
[[nodiscard]] inline std::optional<Dialect> DialectNamed(std::string_view word) {
    if (word == "both") return Dialect::Both;
    if (word == "classic") return Dialect::Classic;
    if (word == "graph") return Dialect::Graph;
    return std::nullopt;
}

}  // namespace quenda::sandbox
