#include "base/line_text.hpp"

#include "base/text_trim.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace quenda {
namespace {

// Characters beyond ASCII that break a line or change what the line around them looks like.
[[nodiscard]] bool steersTheLine(char32_t cp) {
    if (cp >= 0x80 && cp <= 0x9F) return true;                   // C1 controls: a terminal may obey them
    if (cp == 0x2028 || cp == 0x2029) return true;               // line and paragraph separators
    if (cp == 0x061C || cp == 0x200E || cp == 0x200F) return true;  // bidirectional marks
    if (cp >= 0x202A && cp <= 0x202E) return true;               // embeddings and overrides
    return cp >= 0x2066 && cp <= 0x2069;                         // isolates
}

}  // namespace

std::string EscapedForLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            switch (byte) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (byte < 0x20 || byte == 0x7F) {
                        out += fmt::format("\\x{:02x}", byte);
                    } else {
                        out += static_cast<char>(byte);
                    }
            }
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(text, i, cp);
        if (length == 0) {
            out += fmt::format("\\x{:02x}", byte);
            ++i;
        } else if (steersTheLine(cp)) {
            out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp));
            i += length;
        } else {
            out += text.substr(i, length);
            i += length;
        }
    }
    return out;
}

std::string TrimmedForLine(std::string_view text) { return EscapedForLine(TrimBlankSpace(text)); }

}  // namespace quenda
