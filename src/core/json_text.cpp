/*
 * Writes JSON text by hand: JsonQuote escapes one string, and JsonObjectWriter appends members to
 * text_ in call order, sending keys and string values through JsonQuote. Input need not be valid
 * UTF-8, because validSequenceLength finds the bytes that must be replaced.
 */
#include "core/json_text.hpp"

#include <fmt/format.h>

namespace quenda {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the byte there starts none.
// Overlong forms, surrogates and code points above U+10FFFF are invalid.
size_t validSequenceLength(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. The second byte's
    // range narrows for the same reason after E0 and F0, while ED stops before the surrogates and
    // F4 at U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Keeps the reads below inside the text; a sequence cut off by the end counts as invalid.
    if (i + len > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return len;
}

}  // namespace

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
        size_t len = validSequenceLength(text, i);
        if (len == 0) {
            // Each bad byte gets its own replacement: a final E2 80 without its third byte yields
            // two.
            out += "\\ufffd";
            ++i;
            continue;
        }
        std::string_view seq = text.substr(i, len);
        // U+2028 and U+2029 are legal in JSON but ended a line in older JavaScript strings.
        if (seq == "\xE2\x80\xA8") {
            out += "\\u2028";
        } else if (seq == "\xE2\x80\xA9") {
            out += "\\u2029";
        } else {
            out += seq;
        }
        i += len;
    }
    out += '"';
    return out;
}

// Relies on text_ holding no more than one character before the first member. Repeated keys are
// not detected.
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

// jsonText goes in unescaped and unchecked, so it must be one complete JSON value.
JsonObjectWriter& JsonObjectWriter::Raw(std::string_view k, std::string_view jsonText) {
    key(k);
    text_ += jsonText;
    return *this;
}

}  // namespace quenda
