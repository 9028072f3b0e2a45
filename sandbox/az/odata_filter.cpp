#include "az/odata_filter.hpp"

#include "base/ascii_case.hpp"

#include <array>
#include <cctype>

namespace quenda::sandbox {

namespace {

bool sameLetters(std::string_view a, std::string_view b) { return AsciiLower(a) == AsciiLower(b); }

void skipSpaces(std::string_view text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
}

std::string_view wordAt(std::string_view text, std::size_t& at) {
    const std::size_t begin = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
    return text.substr(begin, at - begin);
}

}  // namespace

std::optional<FilterClause> ParseFilter(std::string_view text) {
    // Graph reads property names and operators without regard to case (azure-cli's own help
    // writes "displayname eq 'test'").
    static constexpr std::array<const char*, 2> Members = {"displayName", "appId"};
    std::size_t at = 0;
    skipSpaces(text, at);
    const std::string_view property = wordAt(text, at);
    FilterClause clause;
    for (const char* member : Members) {
        if (sameLetters(property, member)) clause.member = member;
    }
    if (clause.member.empty() || at >= text.size() || text[at] != ' ') return std::nullopt;
    skipSpaces(text, at);
    if (!sameLetters(wordAt(text, at), "eq") || at >= text.size() || text[at] != ' ') return std::nullopt;
    skipSpaces(text, at);
    if (at >= text.size() || text[at] != '\'') return std::nullopt;
    for (++at;; ++at) {
        if (at >= text.size()) return std::nullopt;  // the literal never ends
        if (text[at] != '\'') {
            clause.value += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '\'') {
            clause.value += '\'';
            ++at;
        } else {
            break;
        }
    }
    ++at;
    skipSpaces(text, at);
    if (at != text.size()) return std::nullopt;
    return clause;
}

}  // namespace quenda::sandbox
