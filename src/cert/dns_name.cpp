#include "cert/dns_name.hpp"

#include "base/ascii_chars.hpp"

#include <cstddef>

namespace quenda {
namespace {

constexpr std::size_t MaxNameLength = 253;
constexpr std::size_t MaxLabelLength = 63;

[[nodiscard]] bool isLabel(std::string_view label) {
    if (label.empty() || label.size() > MaxLabelLength) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
        if (!IsAsciiAlnum(c) && c != '-') return false;
    }
    return true;
}

}  // namespace

bool IsDnsName(std::string_view name) {
    if (name.empty() || name.size() > MaxNameLength) return false;
    for (;;) {
        const std::size_t dot = name.find('.');
        if (!isLabel(name.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        name.remove_prefix(dot + 1);
    }
}

}  // namespace quenda
