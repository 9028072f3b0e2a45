/*
 * Turns HCL text into a JSON object, accepting literals only and evaluating nothing. The Lexer
 * cuts tokens on demand, and the Parser pulls them one at a time into current_ while body(),
 * value() and list() call each other for nested structures. On success each leaves current_ just
 * past what it read, so its caller can judge what follows. Blocks become nested objects keyed by
 * name and labels, and merge() joins repeated ones. Errors carry a byte offset that Lexer::fail()
 * turns into a position, and the first one ends the parse.
 */
#include "config/formats/hcl_parser.hpp"

#include "config/formats/nesting_limit.hpp"
#include "base/ascii_chars.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quenda {

namespace {

using nlohmann::json;

// Line ends are tokens because they end an attribute. The words true, false and null arrive as
// Ident and are told apart in Parser::value().
enum class Tok { Ident, String, Number, LBrace, RBrace, LBracket, RBracket, Equals, Colon, Comma, Newline, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // the name of an identifier, the decoded content of a string
    // Filled for Tok::Number only: a signed 64-bit integer, or a double for fractions, exponents
    // and whole numbers that do not fit.
    json number;
    // Byte offset where the token starts in the text, kept so that an error found later can still
    // point at it.
    std::size_t offset = 0;
};

// Bytes from 0x80 up belong to non-ASCII letters, which HCL allows in names.
bool isNameStart(char c) { return IsAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }
// '-' and '.' may continue a name but not start one, so a.b-c is a single identifier and makes one
// key, not nested objects.
bool isNameChar(char c) { return isNameStart(c) || IsAsciiDigit(c) || c == '-' || c == '.'; }

// Shows visible ASCII as it is and other bytes in hex, so an invisible control character still
// appears in the message, as "byte 0x07" for example.
std::string describeChar(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F) return fmt::format("character '{}'", c);
    return fmt::format("byte 0x{:02X}", byte);
}

// Words a token for the "found ..." part of parser errors. Identifiers appear by name, strings and
// numbers only by kind, so these messages do not repeat configured values.
std::string describe(const Token& t) {
    switch (t.kind) {
        case Tok::Ident: return fmt::format("\"{}\"", t.text);
        case Tok::String: return "a string";
        case Tok::Number: return "a number";
        case Tok::LBrace: return "'{'";
        case Tok::RBrace: return "'}'";
        case Tok::LBracket: return "'['";
        case Tok::RBracket: return "']'";
        case Tok::Equals: return "'='";
        case Tok::Colon: return "':'";
        case Tok::Comma: return "','";
        case Tok::Newline: return "the end of the line";
        case Tok::End: return "the end of the file";
    }
    return "a token";
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    // Each pass of the loop drops blanks and at most one comment, until a token begins or the text
    // ends. At the end, further calls return End again.
    [[nodiscard]] Result<Token> Next() {
        for (;;) {
            while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r')) ++pos_;
            if (pos_ >= text_.size()) return Token{Tok::End, {}, {}, text_.size()};
            const char c = text_[pos_];
            const char after = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
            // A line comment stops before its line feed, which then comes out as the Newline that
            // ends an attribute such as `a = 1 # note`.
            if (c == '#' || (c == '/' && after == '/')) {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
                continue;
            }
            if (c == '/' && after == '*') {
                const std::size_t start = pos_;
                const std::size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return fail(start, "comment opened with /* is never closed");
                pos_ = end + 2;
                // A comment that spans lines still ends the line it started on.
                if (text_.substr(start, end - start).find('\n') != std::string_view::npos) {
                    return Token{Tok::Newline, {}, {}, start};
                }
                continue;
            }
            break;
        }
        const std::size_t start = pos_;
        const char c = text_[pos_];
        auto single = [&](Tok kind) {
            ++pos_;
            return Token{kind, {}, {}, start};
        };
        switch (c) {
            case '\n': return single(Tok::Newline);
            case '{': return single(Tok::LBrace);
            case '}': return single(Tok::RBrace);
            case '[': return single(Tok::LBracket);
            case ']': return single(Tok::RBracket);
            case '=': return single(Tok::Equals);
            case ':': return single(Tok::Colon);
            case ',': return single(Tok::Comma);
            case '"': return readString(start);
            default: break;
        }
        if (c == '<' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '<') return readHeredoc(start);
        if (c == '-' || IsAsciiDigit(c)) return readNumber(start);
        if (isNameStart(c)) {
            while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
            return Token{Tok::Ident, std::string(text_.substr(start, pos_ - start)), {}, start};
        }
        return fail(start, "unexpected " + describeChar(c));
    }

    // Public because Parser reports its own errors through it: the lexer holds the text needed to
    // turn an offset into a position.
    [[nodiscard]] std::unexpected<Error> fail(std::size_t offset, const std::string& message) const {
        return Fail(TextPosition(text_, offset) + ": " + message);
    }

private:
    // Reads exactly the given number of digits at pos_. An error of npos is reported as a sequence
    // cut short, any other error as the offset of the wrong character. pos_ moves only on success,
    // so both messages can rely on it.
    [[nodiscard]] Result<char32_t> readHex(std::size_t digits) {
        const auto value = ReadHexDigits(text_, pos_, digits);
        if (!value && value.error() == std::string_view::npos) return fail(pos_, "escape sequence is cut short");
        if (!value) return fail(value.error(), "expected a hexadecimal digit in the escape sequence");
        pos_ += digits;
        return *value;
    }

    // Entered with pos_ on the opening quote and left just behind the closing one. A raw line feed
    // inside is an error; text over several lines needs \n or a heredoc. "${" has no special
    // meaning and stays in the text.
    [[nodiscard]] Result<Token> readString(std::size_t start) {
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') return fail(start, "string is not closed on its line");
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return Token{Tok::String, std::move(out), {}, start};
            }
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            const std::size_t escape = pos_;
            if (++pos_ >= text_.size()) return fail(escape, "string is not closed on its line");
            const char e = text_[pos_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'u':
                case 'U': {
                    char32_t code = TRY(readHex(e == 'u' ? 4 : 8));
                    // A pair of \u escapes may spell one character beyond the first plane.
                    if (e == 'u' && IsHighSurrogate(code) && text_.substr(pos_, 2) == "\\u") {
                        pos_ += 2;
                        const char32_t low = TRY(readHex(4));
                        if (!IsLowSurrogate(low)) return fail(escape, "\\u escape holds an unpaired surrogate");
                        code = CombineSurrogates(code, low);
                    }
                    if (!AppendUtf8(out, code)) return fail(escape, "escape sequence is not a Unicode character");
                    break;
                }
                default: return fail(escape, "unknown escape sequence \\" + std::string(1, e) + " in string");
            }
        }
    }

    // Reads <<NAME or <<-NAME and the lines up to one that holds only NAME, with blanks around it
    // ignored in both forms. The content is literal: backslashes are not decoded. Each line is
    // given a '\n', also where the text had "\r\n", and a heredoc without lines is empty text.
    [[nodiscard]] Result<Token> readHeredoc(std::size_t start) {
        pos_ += 2;
        const bool indented = pos_ < text_.size() && text_[pos_] == '-';
        if (indented) ++pos_;
        const std::size_t nameStart = pos_;
        if (pos_ < text_.size() && isNameStart(text_[pos_])) {
            // isNameChar() would also take '.', which is no part of a marker: <<A.B fails the
            // end-of-line check below.
            while (pos_ < text_.size() && (isNameStart(text_[pos_]) || IsAsciiDigit(text_[pos_]) || text_[pos_] == '-'))
                ++pos_;
        }
        const std::string_view marker = text_.substr(nameStart, pos_ - nameStart);
        if (marker.empty()) return fail(start, "expected a marker name after <<");
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r')) ++pos_;
        if (pos_ >= text_.size() || text_[pos_] != '\n') return fail(pos_, "the heredoc marker must end its line");
        ++pos_;

        std::vector<std::string_view> lines;
        for (;;) {
            // After a last line without a line feed, pos_ is one past the end of the text, so the
            // test must be >= and not ==.
            if (pos_ >= text_.size()) return fail(start, fmt::format("heredoc <<{} is never closed", marker));
            std::size_t lineEnd = text_.find('\n', pos_);
            if (lineEnd == std::string_view::npos) lineEnd = text_.size();
            std::string_view line = text_.substr(pos_, lineEnd - pos_);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const std::size_t first = line.find_first_not_of(" \t");
            const std::size_t last = line.find_last_not_of(" \t");
            if (first != std::string_view::npos && line.substr(first, last - first + 1) == marker) {
                pos_ = lineEnd;  // the line end after the marker ends the attribute
                break;
            }
            lines.push_back(line);
            pos_ = lineEnd + 1;
        }

        // With <<- this becomes the smallest indentation among the lines that are not blank: for "
        // a" and "      b" it is 4, which leaves "a" and "  b". A tab counts as one character,
        // like a space. Blank lines are left out, or a single empty line would bring it down to 0.
        std::size_t strip = 0;
        if (indented) {
            strip = std::string_view::npos;
            for (std::string_view line : lines) {
                const std::size_t first = line.find_first_not_of(" \t");
                if (first != std::string_view::npos && first < strip) strip = first;
            }
            // No line had any text, so there is no common indentation and blank lines keep their
            // blanks.
            if (strip == std::string_view::npos) strip = 0;
        }
        std::string out;
        for (std::string_view line : lines) {
            const std::size_t first = line.find_first_not_of(" \t");
            // A blank line can be shorter than strip, so its own length is the cap; substr()
            // throws when it starts past the end.
            const std::size_t indent = std::min(strip, first == std::string_view::npos ? line.size() : first);
            out.append(line.substr(indent));
            out += '\n';
        }
        return Token{Tok::String, std::move(out), {}, start};
    }

    // Whole decimals are tried as signed 64-bit integers first and as doubles second; a fraction
    // or exponent goes straight to double, so 1e3 is 1000.0. A number may not run into name
    // characters: 12ab and 1-2 are malformed, not two tokens.
    [[nodiscard]] Result<Token> readNumber(std::size_t start) {
        std::size_t p = start;
        const bool negative = text_[p] == '-';
        if (negative) ++p;
        if (p >= text_.size() || !IsAsciiDigit(text_[p])) return fail(start, "unexpected character '-'");
        // Extends the end over the rest of the word so that the message quotes all of it: for
        // 12ab+3 the scan stopped after 12, but "12ab+3" is shown.
        auto malformed = [&](std::size_t end) {
            while (end < text_.size() && (isNameChar(text_[end]) || text_[end] == '+')) ++end;
            return fail(start, fmt::format("malformed number \"{}\"", text_.substr(start, end - start)));
        };

        Token token{Tok::Number, {}, {}, start};
        if (text_[p] == '0' && p + 1 < text_.size() && (text_[p + 1] == 'x' || text_[p + 1] == 'X')) {
            const std::size_t digits = p + 2;
            std::size_t end = digits;
            while (end < text_.size() && HexDigitValue(text_[end]) >= 0) ++end;
            // Catches 0x with no digits behind it, and a word that goes on after them, as in 0x1G.
            if (end == digits || (end < text_.size() && isNameChar(text_[end]))) return malformed(end);
            std::uint64_t value = 0;
            const auto [ptr, ec] = std::from_chars(text_.data() + digits, text_.data() + end, value, 16);
            // The sign was stepped over, so value is the magnitude, and the limit lets it be cast
            // and negated without overflow. 0xFFFFFFFFFFFFFFFF fits the unsigned parse but is
            // refused here; unlike a decimal, a hexadecimal number never becomes a double.
            if (ec != std::errc() || value > static_cast<std::uint64_t>(INT64_MAX)) {
                return fail(start, fmt::format("number {} is too large", text_.substr(start, end - start)));
            }
            token.number = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
            pos_ = end;
            return token;
        }

        std::size_t end = p;
        while (end < text_.size() && IsAsciiDigit(text_[end])) ++end;
        bool fractional = false;
        // The dot belongs to the number only with a digit behind it. In "1." it stays unread and,
        // being a name character, makes the number malformed below.
        if (end + 1 < text_.size() && text_[end] == '.' && IsAsciiDigit(text_[end + 1])) {
            fractional = true;
            ++end;
            while (end < text_.size() && IsAsciiDigit(text_[end])) ++end;
        }
        if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
            fractional = true;
            std::size_t e = end + 1;
            if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
            if (e >= text_.size() || !IsAsciiDigit(text_[e])) return malformed(e);
            while (e < text_.size() && IsAsciiDigit(text_[e])) ++e;
            end = e;
        }
        if (end < text_.size() && isNameChar(text_[end])) return malformed(end);

        const char* first = text_.data() + start;
        const char* last = text_.data() + end;
        if (!fractional) {
            std::int64_t value = 0;
            // The range includes the '-', which from_chars accepts for signed types. Overflow is
            // no error yet: 9223372036854775808 falls through and becomes a double.
            if (std::from_chars(first, last, value).ec == std::errc()) {
                token.number = value;
                pos_ = end;
                return token;
            }
        }
        // Fractions, and whole numbers too large for 64 bits, are kept as doubles.
        double value = 0;
        // Reached by a number too large even for a double, such as 1e999.
        if (std::from_chars(first, last, value).ec != std::errc()) {
            return fail(start, fmt::format("number {} is out of range", text_.substr(start, end - start)));
        }
        token.number = value;
        pos_ = end;
        return token;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Recursive descent over the tokens with one token of lookahead; depth counts the objects and
// lists around the current position, the document's own object being the first.
class Parser {
public:
    explicit Parser(std::string_view text) : lexer_(text) {}

    // advance() must come first: body() looks at current_, whose default kind is End, and would
    // otherwise return an empty object for any text.
    [[nodiscard]] Result<json> Document() {
        TRY(advance());
        return body(1, false, 0);
    }

private:
    // Overwrites current_, so text, number or offset still needed must be taken out before the
    // call.
    [[nodiscard]] Result<void> advance() {
        current_ = TRY(lexer_.Next());
        return {};
    }

    [[nodiscard]] std::unexpected<Error> fail(std::size_t offset, const std::string& message) const {
        return lexer_.fail(offset, message);
    }

    // Reads entries up to the closing '}', or up to the end of the text for the document itself,
    // where braced is false. The caller has already stepped over the '{'; openOffset points back
    // to it for errors and is not used when braced is false.
    [[nodiscard]] Result<json> body(int depth, bool braced, std::size_t openOffset) {
        // Checked before any entry is read, here and in list(), so nested input cannot drive the
        // recursion past the limit.
        if (depth > MaxConfigNesting) return fail(braced ? openOffset : current_.offset, NestingTooDeepText());
        json object = json::object();
        for (;;) {
            while (current_.kind == Tok::Newline || current_.kind == Tok::Comma) TRY(advance());
            if (current_.kind == Tok::RBrace) {
                if (!braced) return fail(current_.offset, "'}' without a matching '{'");
                TRY(advance());
                return object;
            }
            if (current_.kind == Tok::End) {
                if (braced) return fail(openOffset, "'{' is never closed");
                return object;
            }
            if (current_.kind != Tok::Ident && current_.kind != Tok::String) {
                return fail(current_.offset, "expected a name, found " + describe(current_));
            }
            std::string name = std::move(current_.text);
            // A duplicate is noticed only after its value or block has been read; the saved offset
            // lets the error point at the name.
            const std::size_t nameOffset = current_.offset;
            TRY(advance());

            if (current_.kind == Tok::Equals || current_.kind == Tok::Colon) {
                TRY(advance());
                // this-> is needed because the new variable hides the method of the same name in
                // its own initializer.
                json value = TRY(this->value(depth));
                if (object.contains(name))
                    return fail(nameOffset, fmt::format("\"{}\" is defined more than once", name));
                object[name] = std::move(value);
                // The separator is checked but not consumed: the top of the loop skips line ends
                // and commas, and must itself see a '}' or the end. `a = 1 b = 2` on one line is
                // refused.
                if (current_.kind != Tok::Newline && current_.kind != Tok::Comma && current_.kind != Tok::RBrace &&
                    current_.kind != Tok::End) {
                    return fail(current_.offset,
                                fmt::format("expected the end of the line after the value of \"{}\", found {}", name,
                                            describe(current_)));
                }
                continue;
            }

            // Without '=' or ':' the name opens a block. Its labels, bare or quoted, must follow
            // before the line ends, while the '{' may stand on a later line.
            std::vector<std::string> labels;
            while (current_.kind == Tok::Ident || current_.kind == Tok::String) {
                labels.push_back(std::move(current_.text));
                TRY(advance());
            }
            while (current_.kind == Tok::Newline) TRY(advance());
            if (current_.kind != Tok::LBrace) {
                return fail(current_.offset,
                            fmt::format("expected '=' or '{{' after \"{}\", found {}", name, describe(current_)));
            }
            const std::size_t open = current_.offset;
            TRY(advance());
            // Each label adds an object around the block, so it counts as a level: in the document
            // (depth 1), a block with two labels has its body at depth 1 + 1 + 2 = 4.
            json block = TRY(body(depth + 1 + static_cast<int>(labels.size()), true, open));
            // Wraps from the last label to the first, so the first ends up outermost: `server
            // "web" "a" { port = 1 }` gives {"web": {"a": {"port": 1}}}, which is then stored
            // under server.
            for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
                json wrapped = json::object();
                wrapped[*label] = std::move(block);
                block = std::move(wrapped);
            }
            TRY(merge(object, name, std::move(block), nameOffset));
        }
    }

    // Blocks of the same name add to one object; any other second definition is an error.
    [[nodiscard]] Result<void> merge(json& into, const std::string& name, json value, std::size_t offset) {
        auto existing = into.find(name);
        if (existing == into.end()) {
            into[name] = std::move(value);
            return {};
        }
        // Only the kinds matter here, so a block can also add to an object given earlier with '='.
        if (!existing->is_object() || !value.is_object()) {
            return fail(offset, fmt::format("\"{}\" is defined more than once", name));
        }
        // Blocks `server "web"` and `server "db"` meet under server and stay side by side. If both
        // were labelled "web" and set port, the recursion would reach port, find two numbers and
        // fail, with the error placed at the later block's name.
        for (auto& [key, member] : value.items()) TRY(merge(*existing, key, std::move(member), offset));
        return {};
    }

    // depth is that of the object or list around the value; only a nested list or object adds a
    // level.
    [[nodiscard]] Result<json> value(int depth) {
        switch (current_.kind) {
            case Tok::String: {
                json result = std::move(current_.text);
                TRY(advance());
                return result;
            }
            case Tok::Number: {
                json result = std::move(current_.number);
                TRY(advance());
                return result;
            }
            case Tok::Ident: {
                // A new json is null, so the word null needs no assignment below.
                json result;
                if (current_.text == "true") {
                    result = true;
                } else if (current_.text == "false") {
                    result = false;
                } else if (current_.text != "null") {
                    // A reference such as var.region arrives as one identifier and ends here, as
                    // does the name at the start of a function call.
                    return fail(
                        current_.offset,
                        fmt::format("\"{}\" is not a value: only literals (strings, numbers, true, false, null, "
                                    "lists and objects) are supported",
                                    current_.text));
                }
                TRY(advance());
                return result;
            }
            case Tok::LBracket: return list(depth + 1);
            case Tok::LBrace: {
                const std::size_t open = current_.offset;
                TRY(advance());
                return body(depth + 1, true, open);
            }
            default: return fail(current_.offset, "expected a value, found " + describe(current_));
        }
    }

    // Line ends may stand between items and around commas. A comma may follow the last item,
    // because the loop looks for ']' again after it. `[1 2]` fails the comma check, and `[,]`
    // fails in value(), which finds a comma where an item should be.
    [[nodiscard]] Result<json> list(int depth) {
        if (depth > MaxConfigNesting) return fail(current_.offset, NestingTooDeepText());
        const std::size_t open = current_.offset;
        TRY(advance());
        json items = json::array();
        for (;;) {
            while (current_.kind == Tok::Newline) TRY(advance());
            if (current_.kind == Tok::RBracket) {
                TRY(advance());
                return items;
            }
            // Reported at the '[', since the end of the file would not show which list was left
            // open.
            if (current_.kind == Tok::End) return fail(open, "'[' is never closed");
            items.push_back(TRY(value(depth)));
            while (current_.kind == Tok::Newline) TRY(advance());
            if (current_.kind == Tok::Comma) {
                TRY(advance());
            } else if (current_.kind != Tok::RBracket) {
                if (current_.kind == Tok::End) return fail(open, "'[' is never closed");
                return fail(current_.offset, "expected ',' or ']' in the list, found " + describe(current_));
            }
        }
    }

    Lexer lexer_;
    Token current_;
};

}  // namespace

// The parser views the text only during this call. Names and strings are copied into tokens, so
// the result does not depend on the text afterwards.
Result<json> ParseHcl(std::string_view text) { return Parser(text).Document(); }

}  // namespace quenda
