#include "base/json_text.hpp"

#include "base/utf8_text.hpp"

#include <fmt/format.h>

namespace quenda {

std::string JsonQuote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '<':
                case '>':
                case '&': out += fmt::format("\\u{:04x}", c); break;
                default:
                    if (c < 0x20) {
                        out += fmt::format("\\u{:04x}", c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        size_t len = DecodeUtf8(text, i, codePoint);
        if (len == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (codePoint == 0x2028 || codePoint == 0x2029) {
            out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(codePoint));
        } else {
            out += text.substr(i, len);
        }
        i += len;
    }
    out += '"';
    return out;
}

void JsonObjectWriter::key(std::string_view key) {
    if (text_.size() > 1) text_ += ',';
    text_ += JsonQuote(key);
    text_ += ':';
}

JsonObjectWriter& JsonObjectWriter::String(std::string_view k, std::string_view value) {
    key(k);
    text_ += JsonQuote(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Bool(std::string_view k, bool value) {
    key(k);
    text_ += value ? "true" : "false";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Int(std::string_view k, std::int64_t value) {
    key(k);
    text_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Raw(std::string_view k, std::string_view jsonText) {
    key(k);
    text_ += jsonText;
    return *this;
}

}  // namespace quenda
