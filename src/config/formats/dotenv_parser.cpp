/*
 * Turns dotenv text into a flat JSON object of strings in one forward pass. ParseDotenv() builds a
 * DotenvReader, whose Read() loops over the lines: it skips blanks and comments, takes a key, then
 * hands over to the reader for unquoted, single-quoted or double-quoted values. The helpers share
 * pos_ and line_, and a value reader that succeeds leaves pos_ at the start of the next line,
 * where the loop begins again. The first error ends the parse and drops what was read so far.
 */
#include "config/formats/dotenv_parser.hpp"

#include "base/ascii_chars.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace quenda {

namespace {

bool isKeyChar(char c) { return IsAsciiAlnum(c) || c == '_' || c == '.' || c == '-'; }

// Keeps only a view, so the text must outlive the reader. pos_ is not rewound, so one reader
// serves one Read().
class DotenvReader {
public:
    explicit DotenvReader(std::string_view text) : text_(text) {}

    [[nodiscard]] Result<nlohmann::json> Read() {
        nlohmann::json document = nlohmann::json::object();
        while (pos_ < text_.size()) {
            skipBlanks();
            if (atLineEnd()) {
                nextLine();
                continue;
            }
            if (text_[pos_] == '#') {
                skipRestOfLine();
                continue;
            }
            const std::size_t keyLine = line_;
            // The word is a prefix only when a blank follows it: "export=1" defines a key named
            // export, and "exported=1" one named exported.
            if (text_.substr(pos_, 6) == "export" && pos_ + 6 < text_.size() && IsSpaceOrTab(text_[pos_ + 6])) {
                pos_ += 6;
                skipBlanks();
            }
            const std::size_t keyStart = pos_;
            while (pos_ < text_.size() && isKeyChar(text_[pos_])) ++pos_;
            const std::string key(text_.substr(keyStart, pos_ - keyStart));
            skipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != '=') {
                // The end of the line or text gets the plain message, because describeHere() needs
                // a byte at pos_.
                if (key.empty() || atLineEnd()) return fail(keyLine, "expected KEY=value");
                return fail(keyLine, fmt::format("unexpected {} in the key; expected KEY=value", describeHere()));
            }
            if (key.empty()) return fail(keyLine, "missing key before '='");
            ++pos_;
            skipBlanks();
            std::string value;
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                value = TRY(singleQuoted());
            } else if (pos_ < text_.size() && text_[pos_] == '"') {
                value = TRY(doubleQuoted());
            } else {
                value = unquoted();
            }
            document[key] = std::move(value);
        }
        return document;
    }

private:
    [[nodiscard]] std::unexpected<Error> fail(std::size_t line, const std::string& message) const {
        return Fail(fmt::format("line {}: {}", line, message));
    }

    // pos_ must be inside the text. Blanks, control bytes and non-ASCII bytes are shown in hex, so
    // a stray UTF-8 byte reads "byte 0xC3" instead of putting half a character into the message.
    std::string describeHere() const {
        auto byte = static_cast<unsigned char>(text_[pos_]);
        if (byte >= 0x21 && byte < 0x7F) return fmt::format("character '{}'", text_[pos_]);
        return fmt::format("byte 0x{:02X}", byte);
    }

    void skipBlanks() {
        while (pos_ < text_.size() && IsSpaceOrTab(text_[pos_])) ++pos_;
    }
    // A carriage return counts as the end of the line only before a line feed or at the end.
    bool atLineEnd() const {
        if (pos_ >= text_.size() || text_[pos_] == '\n') return true;
        return text_[pos_] == '\r' && (pos_ + 1 == text_.size() || text_[pos_ + 1] == '\n');
    }
    // Takes "\n" or "\r\n" as one line end; at the end of the text line_ stays as it is.
    void nextLine() {
        if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') {
            ++pos_;
            ++line_;
        }
    }
    void skipRestOfLine() {
        while (!atLineEnd()) ++pos_;
        nextLine();
    }

    // After a closing quote only blanks and a comment may follow on the line.
    [[nodiscard]] Result<void> endAfterQuote() {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '#') {
            skipRestOfLine();
            return {};
        }
        if (!atLineEnd()) return fail(line_, fmt::format("unexpected {} after the closing quote", describeHere()));
        nextLine();
        return {};
    }

    // A single-quoted value is taken in one step, so its line feeds are added afterwards; without
    // this, errors further down would name too small a line.
    void countLines(std::string_view part) { line_ += static_cast<std::size_t>(std::ranges::count(part, '\n')); }

    [[nodiscard]] Result<std::string> singleQuoted() {
        const std::size_t startLine = line_;
        // Nothing escapes a quote here, so the next one closes the value: in 'it\'s' the value
        // ends after the backslash and endAfterQuote() rejects the s.
        const std::size_t close = text_.find('\'', pos_ + 1);
        if (close == std::string_view::npos) return fail(startLine, "single-quoted value is never closed");
        std::string value(text_.substr(pos_ + 1, close - pos_ - 1));
        countLines(value);
        pos_ = close + 1;
        TRY(endAfterQuote());
        return value;
    }

    [[nodiscard]] Result<std::string> doubleQuoted() {
        const std::size_t startLine = line_;
        std::string value;
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size()) return fail(startLine, "double-quoted value is never closed");
            const char c = text_[pos_++];
            if (c == '"') break;
            if (c == '\n') ++line_;
            // A backslash as the very last byte has nothing to escape; it is added, and the next
            // turn reports the missing quote.
            if (c != '\\' || pos_ >= text_.size()) {
                value += c;
                continue;
            }
            const char e = text_[pos_];
            switch (e) {
                case 'n': value += '\n'; break;
                case 'r': value += '\r'; break;
                case 't': value += '\t'; break;
                case '"':
                case '\\':
                case '$': value += e; break;
                default: value += '\\'; continue;  // kept as written; the next byte is read normally
            }
            // Reached only after a known escape, whose letter is used up here. After an unknown
            // one the next byte stays unread, so a line feed behind a backslash is still counted
            // above.
            ++pos_;
        }
        TRY(endAfterQuote());
        return value;
    }

    // `KEY=a b # note` gives "a b". `KEY= # note` gives empty text, because the blank skipped
    // after '=' stands just before the '#'.
    std::string unquoted() {
        const std::size_t start = pos_;
        std::size_t end = pos_;
        while (!atLineEnd()) {
            // '#' after a blank starts a comment; "KEY=#1" keeps its '#'. A value always
            // follows '=', so the byte before it exists.
            if (text_[pos_] == '#' && IsSpaceOrTab(text_[pos_ - 1])) break;
            ++pos_;
            end = pos_;
        }
        std::string_view value = text_.substr(start, end - start);
        while (!value.empty() && (IsSpaceOrTab(value.back()) || value.back() == '\r')) value.remove_suffix(1);
        skipRestOfLine();
        return std::string(value);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

Result<nlohmann::json> ParseDotenv(std::string_view text) { return DotenvReader(text).Read(); }

}  // namespace quenda
