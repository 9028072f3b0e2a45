/*
 * Works in two stages: a scanner joins natural lines into logical ones with their escapes left in
 * place, then the parse loop splits each into key and value and only afterwards decodes both
 * halves. Splitting before decoding is what keeps an escaped '=', ':' or blank inside a key. The
 * number of the logical line's first natural line travels along for error messages, and the first
 * malformed escape ends the whole parse.
 */
#include "config/formats/properties_parser.hpp"

#include "base/ascii_chars.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>

#include <string>

namespace quenda {

namespace {

bool isBlank(char c) { return IsSpaceOrTab(c) || c == '\f'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

std::unexpected<Error> failAt(std::size_t line, const std::string& message) {
    return Fail(fmt::format("line {}: {}", line, message));
}

// Holds a view, so the text must outlive it. pos_ and line_ move together: consumeLineEnd is the
// one place that counts a line, once per line end passed.
class LogicalLines {
public:
    explicit LogicalLines(std::string_view text) : text_(text) {}

    // The next logical line with its continuations joined, escapes still in place; false at
    // the end of the text. startLine is the number of its first natural line.
    bool Next(std::string& line, std::size_t& startLine) {
        // Blank and comment lines are dropped before any joining, so a comment ending in a
        // backslash does not continue, and a '#' that opens a continuation line is ordinary
        // content.
        for (;;) {
            skipBlanks();
            if (pos_ >= text_.size()) return false;
            if (isLineEnd(text_[pos_])) {
                consumeLineEnd();
                continue;
            }
            if (text_[pos_] == '#' || text_[pos_] == '!') {
                while (pos_ < text_.size() && !isLineEnd(text_[pos_])) ++pos_;
                consumeLineEnd();
                continue;
            }
            break;
        }
        startLine = line_;
        line.clear();
        for (;;) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && !isLineEnd(text_[pos_])) ++pos_;
            std::string_view natural = text_.substr(start, pos_ - start);
            consumeLineEnd();
            std::size_t backslashes = 0;
            while (backslashes < natural.size() && natural[natural.size() - 1 - backslashes] == '\\') ++backslashes;
            // Backslashes pair up as escaped backslashes: two at the end are content and finish
            // the line, three leave one over that marks a continuation and is removed.
            if (backslashes % 2 == 0) {
                line.append(natural);
                return true;
            }
            natural.remove_suffix(1);
            line.append(natural);
            skipBlanks();
            // A continuation with no text after it still yields what was gathered.
            if (pos_ >= text_.size()) return true;
        }
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    }
    void consumeLineEnd() {
        // Taking '\r' and then '\n' makes "\r\n" one line end, while either character alone also
        // counts as one.
        if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        ++line_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

[[nodiscard]] Result<char32_t> readHex4(std::string_view text, std::size_t& i, std::size_t line) {
    const auto value = ReadHexDigits(text, i, 4);
    if (!value) return failAt(line, "malformed \\uXXXX escape");
    i += 4;
    return *value;
}

[[nodiscard]] Result<std::string> unescape(std::string_view raw, std::size_t line) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i++];
        if (c != '\\' || i >= raw.size()) {
            out += c;
            continue;
        }
        const char e = raw[i++];
        switch (e) {
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                char32_t code = TRY(readHex4(raw, i, line));
                // Java strings are UTF-16, so characters beyond the first plane come as a pair.
                if (IsHighSurrogate(code) && raw.substr(i, 2) == "\\u") {
                    std::size_t next = i + 2;
                    const char32_t low = TRY(readHex4(raw, next, line));
                    if (IsLowSurrogate(low)) {
                        code = CombineSurrogates(code, low);
                        i = next;
                    }
                }
                if (!AppendUtf8(out, code)) return failAt(line, "\\u escape holds an unpaired surrogate");
                break;
            }
            default: out += e; break;
        }
    }
    return out;
}

}  // namespace

Result<nlohmann::json> ParseProperties(std::string_view text) {
    nlohmann::json document = nlohmann::json::object();
    LogicalLines lines(text);
    std::string line;
    std::size_t lineNumber = 0;
    while (lines.Next(line, lineNumber)) {
        std::size_t keyEnd = 0;
        // A line without a separator is all key with an empty value: `flag` gives {"flag":""}.
        std::size_t valueStart = line.size();
        bool separator = false;
        bool escaped = false;
        for (; keyEnd < line.size(); ++keyEnd) {
            const char c = line[keyEnd];
            if (!escaped && (c == '=' || c == ':' || isBlank(c))) {
                separator = c == '=' || c == ':';
                valueStart = keyEnd + 1;
                break;
            }
            // A second backslash clears the flag, so in `a\\=b` the '=' does split and the key is
            // `a\`.
            escaped = c == '\\' && !escaped;
        }
        // Blanks, then at most one '=' or ':' if the key did not end with one, then blanks.
        while (valueStart < line.size()) {
            const char c = line[valueStart];
            if (!isBlank(c)) {
                // In `a = b` the blank ends the key and the '=' is still taken here; in `a==b` the
                // separator is already used, so the value is "=b".
                if (separator || (c != '=' && c != ':')) break;
                separator = true;
            }
            ++valueStart;
        }
        std::string key = TRY(unescape(std::string_view(line).substr(0, keyEnd), lineNumber));
        // An error in a continuation is reported at the line where its logical line starts.
        std::string value = TRY(unescape(std::string_view(line).substr(valueStart), lineNumber));
        document[std::move(key)] = std::move(value);
    }
    return document;
}

}  // namespace quenda
