#include "config/formats/toml_guard.hpp"

#include "config/formats/nesting_limit.hpp"
#include "base/ascii_chars.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace quenda {

namespace {

constexpr std::string_view NotAscii = "a character other than ASCII outside a string or comment";

[[nodiscard]] constexpr bool isBeyondAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Where toml++ ends a bare value: white space, the closers of arrays and inline tables, a
// comma and a comment.
[[nodiscard]] constexpr bool endsBareValue(char c) {
    return IsSpaceOrTab(c) || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#';
}

// Follows the text the way toml++ reads it, as far as needed to know which characters it puts
// to its white-space test: whether a key or a value is due, and which arrays and inline tables
// are open. Anything TOML refuses anyway may end the walk early; toml++ then says why.
class TomlGuard {
public:
    explicit TomlGuard(std::string_view text) : text_(text) {}

    [[nodiscard]] Result<std::optional<std::string>> Run() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '#') {
                skipComment();
            } else if (c == '"' || c == '\'') {
                TRY(skipString());  // a quoted key part may be followed by more dotted parts
                valueDue_ = false;
            } else if (valueDue_) {
                TRY(startValue(c));
            } else {
                TRY(keyOrSeparator(c));
            }
        }
        if (respelled_.empty()) return std::nullopt;
        return respell();
    }

private:
    enum class Open { Array, InlineTable };

    [[nodiscard]] std::unexpected<Error> refuse(std::size_t at, std::string_view what) const {
        return Fail(TextPosition(text_, at) + ": " + std::string(what));
    }

    void skipComment() {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
        dots_ = 0;
    }

    [[nodiscard]] bool inArray() const { return !open_.empty() && open_.back() == Open::Array; }

    [[nodiscard]] Result<void> startValue(char c) {
        if (IsSpaceOrTab(c) || c == '\r' || c == '\n') {
            // Only an array lets its values run over lines; anywhere else the value is missing.
            if (c == '\n' && open_.empty()) valueDue_ = false;
            ++at_;
        } else if (c == '[') {
            open_.push_back(Open::Array);
            ++at_;
        } else if (c == '{') {
            open_.push_back(Open::InlineTable);
            valueDue_ = false;
            ++at_;
        } else if (c == ']' && inArray()) {  // an empty array, or a comma before its end
            open_.pop_back();
            valueDue_ = false;
            ++at_;
        } else {
            TRY(skipBareValue());
            valueDue_ = false;
        }
        return {};
    }

    // toml++ looks at a whole bare value before it decides what it is, quotes and all, and
    // past one blank when a time follows a date.
    [[nodiscard]] Result<void> skipBareValue() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (isBeyondAscii(c)) return refuse(at_, NotAscii);
            if (endsBareValue(c)) {
                const bool timeFollows = c == ' ' && at_ + 1 < text_.size() && IsAsciiDigit(text_[at_ + 1]);
                if (!timeFollows) break;
            }
            ++at_;
        }
        return {};
    }

    [[nodiscard]] Result<void> keyOrSeparator(char c) {
        if (isBeyondAscii(c)) return refuse(at_, NotAscii);
        switch (c) {
            case '=': valueDue_ = true; break;
            case ',': valueDue_ = inArray(); break;
            case ']':
                if (inArray()) open_.pop_back();
                break;
            case '}':
                if (!open_.empty() && open_.back() == Open::InlineTable) open_.pop_back();
                break;
            default: break;
        }
        // A key of some ten thousand dotted parts overflows toml++'s stack: count the dots of
        // each run of key-like text.
        if (c == '.') {
            if (++dots_ >= MaxConfigNesting) return refuse(at_, "key " + NestingTooDeepText());
        } else if (!(IsAsciiAlnum(c) || c == '_' || c == '-' || IsSpaceOrTab(c))) {
            dots_ = 0;
        }
        ++at_;
        return {};
    }

    [[nodiscard]] Result<void> skipString() {
        const char quote = text_[at_];
        const bool basic = quote == '"';
        const std::string_view triple = basic ? "\"\"\"" : "'''";
        if (text_.substr(at_, 3) == triple) {
            at_ += 3;
            while (at_ < text_.size() && text_.substr(at_, 3) != triple) {
                if (basic && text_[at_] == '\\') {
                    TRY(skipMultiLineEscape());
                } else {
                    ++at_;
                }
            }
            at_ = std::min(at_ + 3, text_.size());
            // Up to two more quotes belong to the content: """a""""" holds a"".
            for (int extra = 0; extra < 2 && at_ < text_.size() && text_[at_] == quote; ++extra) ++at_;
            dots_ = 0;  // multi-line strings are values, never keys
            return {};
        }
        ++at_;
        while (at_ < text_.size() && text_[at_] != quote && text_[at_] != '\n') at_ += basic && text_[at_] == '\\' ? 2 : 1;
        at_ = std::min(at_ + 1, text_.size());
        return {};
    }

    // At a backslash inside a multi-line basic string.
    [[nodiscard]] Result<void> skipMultiLineEscape() {
        std::size_t next = at_ + 1;
        if (next < text_.size() && isBeyondAscii(text_[next])) {
            return refuse(next, "a backslash before a character other than ASCII, which is no escape");
        }
        if (next >= text_.size() || !(IsSpaceOrTab(text_[next]) || text_[next] == '\n' || text_[next] == '\r')) {
            at_ = std::min(next + 1, text_.size());
            return {};
        }
        // A line-ending backslash: blanks to the end of its line, then the white space and
        // line breaks up to the next character are trimmed away.
        while (next < text_.size() && IsSpaceOrTab(text_[next])) ++next;
        if (next < text_.size() && isBeyondAscii(text_[next])) {
            return refuse(next, "only blanks may follow a line-ending backslash on its line");
        }
        while (next < text_.size() && (IsSpaceOrTab(text_[next]) || text_[next] == '\n' || text_[next] == '\r')) ++next;
        if (next < text_.size() && isBeyondAscii(text_[next])) respelled_.push_back(next);
        at_ = next;
        return {};
    }

    [[nodiscard]] std::string respell() const {
        std::string out;
        out.reserve(text_.size() + respelled_.size() * 8);
        std::size_t copied = 0;
        for (const std::size_t at : respelled_) {
            char32_t codePoint = 0;
            const std::size_t length = DecodeUtf8(text_, at, codePoint);
            if (length == 0) continue;  // not UTF-8: toml++ refuses it without a white-space test
            out.append(text_.substr(copied, at - copied));
            out += codePoint <= 0xFFFF ? fmt::format("\\u{:04X}", static_cast<std::uint32_t>(codePoint))
                                       : fmt::format("\\U{:08X}", static_cast<std::uint32_t>(codePoint));
            copied = at + length;
        }
        out.append(text_.substr(copied));
        return out;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    bool valueDue_ = false;
    std::vector<Open> open_;
    int dots_ = 0;
    std::vector<std::size_t> respelled_;
};

}  // namespace

Result<std::optional<std::string>> GuardTomlText(std::string_view text) { return TomlGuard(text).Run(); }

}  // namespace quenda
