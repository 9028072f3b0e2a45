#pragma once
// A quick reader for the JSON quenda meets most often: objects, lists, strings, integers,
// booleans and null, in large list answers and configuration files. The general parser
// (nlohmann) reads a byte at a time and builds every string a character at a time; this one
// passes runs of plain text as views of the input.
//
// It reads a text exactly as a conforming parser does, or declines it: a syntax error of any
// kind, a number with a fraction or an exponent or of more than 18 digits, a \u escape, a
// byte-order mark, nesting deeper than asked. A caller that is declined parses the text again
// with the general parser, which gives the error texts; declining is never wrong, only slower.

#include "base/utf8_text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quenda {

namespace json_scan_detail {

// Reads the string whose opening quote is at text[at]: on success `at` is past the closing
// quote and `out` holds its content, either a view of text or of scratch (escapes decoded).
[[nodiscard]] inline bool ReadString(std::string_view text, std::size_t& at, std::string& scratch,
                                     std::string_view& out) {
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    const std::size_t size = text.size();
    std::size_t i = at + 1;
    const std::size_t start = i;
    while (true) {
        // Eight plain bytes at a time: no quote, backslash, control character or non-ASCII byte.
        while (size - i >= 8) {
            std::uint64_t block;
            std::memcpy(&block, text.data() + i, sizeof block);
            const std::uint64_t quote = block ^ (Ones * '"');
            const std::uint64_t backslash = block ^ (Ones * '\\');
            const std::uint64_t special = (((quote - Ones) & ~quote) | ((backslash - Ones) & ~backslash) |
                                           ((block - Ones * 0x20) & ~block) | block) &
                                          Highs;
            if (special != 0) {
                // The lowest flagged byte is the first special one (a borrow only runs upwards).
                i += static_cast<std::size_t>(std::countr_zero(special)) / 8;
                break;
            }
            i += 8;
        }
        if (i == size) return false;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            out = text.substr(start, i - start);
            at = i + 1;
            return true;
        }
        if (c == '\\') break;
        if (c < 0x20) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, i, codePoint);
        if (length == 0) return false;
        i += length;
    }
    // Escapes: decode into scratch from here on.
    scratch.assign(text.data() + start, i - start);
    while (i < size) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            out = scratch;
            at = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 == size) return false;
            switch (text[i + 1]) {
                case '"': scratch += '"'; break;
                case '\\': scratch += '\\'; break;
                case '/': scratch += '/'; break;
                case 'b': scratch += '\b'; break;
                case 'f': scratch += '\f'; break;
                case 'n': scratch += '\n'; break;
                case 'r': scratch += '\r'; break;
                case 't': scratch += '\t'; break;
                default: return false;  // \u (left to the general parser) or no escape at all
            }
            i += 2;
            continue;
        }
        if (c < 0x20) return false;
        std::size_t length = 1;
        if (c >= 0x80) {
            char32_t codePoint = 0;
            length = DecodeUtf8(text, i, codePoint);
            if (length == 0) return false;
        }
        scratch.append(text.data() + i, length);
        i += length;
    }
    return false;
}

template <class Handler>
class Scanner {
public:
    Scanner(std::string_view text, Handler& handler, int maxDepth)
        : text_(text), handler_(handler), maxDepth_(maxDepth) {}

    [[nodiscard]] bool Whole() {
        if (!value()) return false;
        skipSpace();
        return at_ == text_.size();
    }

private:
    void skipSpace() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++at_;
        }
    }

    // Whether the next byte after blanks is c; consumes it when it is.
    bool next(char c) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool value() {
        skipSpace();
        if (at_ == text_.size()) return false;
        switch (text_[at_]) {
            case '{': return object();
            case '[': return array();
            case '"': {
                std::string_view text;
                return ReadString(text_, at_, scratch_, text) && handler_.String(text);
            }
            case 't': return literal("true") && handler_.Bool(true);
            case 'f': return literal("false") && handler_.Bool(false);
            case 'n': return literal("null") && handler_.Null();
            default: return number();
        }
    }

    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool number() {
        const bool negative = text_[at_] == '-';
        if (negative) ++at_;
        const std::size_t first = at_;
        std::uint64_t value = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
            ++at_;
        }
        const std::size_t digits = at_ - first;
        // No digit, a leading zero, a value that might not fit, or a fraction or exponent.
        if (digits == 0 || digits > 18 || (digits > 1 && text_[first] == '0')) return false;
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
        if (negative) return handler_.Integer(-static_cast<std::int64_t>(value));
        return handler_.Unsigned(value);
    }

    bool object() {
        if (++depth_ > maxDepth_) return false;
        ++at_;
        if (!handler_.StartObject()) return false;
        if (!next('}')) {
            do {
                skipSpace();
                std::string_view name;
                if (at_ == text_.size() || text_[at_] != '"') return false;
                if (!ReadString(text_, at_, keyScratch_, name) || !handler_.Key(name)) return false;
                if (!next(':') || !value()) return false;
            } while (next(','));
            if (!next('}')) return false;
        }
        --depth_;
        return handler_.EndObject();
    }

    bool array() {
        if (++depth_ > maxDepth_) return false;
        ++at_;
        if (!handler_.StartArray()) return false;
        if (!next(']')) {
            do {
                if (!value()) return false;
            } while (next(','));
            if (!next(']')) return false;
        }
        --depth_;
        return handler_.EndArray();
    }

    std::string_view text_;
    std::size_t at_ = 0;
    Handler& handler_;
    int maxDepth_;
    int depth_ = 0;
    // Names and values are decoded apart, so that a name's view outlives the value after it.
    std::string keyScratch_;
    std::string scratch_;
};

}  // namespace json_scan_detail

// Reads text as one JSON value (blanks around it allowed), calling the handler for each event:
//   bool StartObject(), EndObject(), StartArray(), EndArray(), Key(std::string_view),
//   String(std::string_view), Null(), Bool(bool), Unsigned(std::uint64_t), Integer(std::int64_t)
// A name's view lasts until the next Key call, other views until the next call. maxDepth counts the open containers, the outermost
// included. False when the text is declined (see above) or a handler call returned false;
// the handler may then hold part of the document.
template <class Handler>
[[nodiscard]] bool ScanJson(std::string_view text, Handler& handler, int maxDepth) {
    return json_scan_detail::Scanner<Handler>(text, handler, maxDepth).Whole();
}

}  // namespace quenda
