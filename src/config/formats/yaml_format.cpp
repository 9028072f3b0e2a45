#include "config/formats/yaml_format.hpp"

#include "config/formats/nesting_limit.hpp"
#include "base/ascii_chars.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quenda {

namespace {

using nlohmann::json;

bool allOf(std::string_view s, bool (*pred)(char)) { return !s.empty() && std::ranges::all_of(s, pred); }

json plainScalar(const std::string& text) {
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;

    std::string_view s = text;
    auto asInteger = [&](std::string_view digits, int base, bool negative) -> json {
        std::uint64_t magnitude = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        if (ec != std::errc() || ptr != digits.data() + digits.size()) return text;
        if (negative) {
            if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return text;
            return static_cast<std::int64_t>(0 - magnitude);
        }
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return text;
        return static_cast<std::int64_t>(magnitude);
    };
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o')) {
        return asInteger(s.substr(2), s[1] == 'x' ? 16 : 8, false);
    }

    const bool negative = !s.empty() && s[0] == '-';
    std::string_view unsigned_ = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? s.substr(1) : s;
    const std::size_t dot = unsigned_.find_first_of(".eE");
    const std::string_view whole = unsigned_.substr(0, dot);
    // "007" and "01.5" stay text: turning them into numbers would lose what the user wrote.
    if (whole.size() > 1 && whole[0] == '0') return text;
    if (dot == std::string_view::npos) {
        if (allOf(whole, IsAsciiDigit)) return asInteger(whole, 10, negative);
        return text;
    }

    // [digits][.digits][(e|E)[+-]digits], with at least one digit before the exponent.
    std::string_view rest = unsigned_.substr(dot);
    std::string_view fraction;
    if (rest[0] == '.') {
        const std::size_t e = rest.find_first_of("eE");
        fraction = rest.substr(1, e == std::string_view::npos ? std::string_view::npos : e - 1);
        rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e);
        if (!fraction.empty() && !allOf(fraction, IsAsciiDigit)) return text;
    }
    if (whole.empty() && fraction.empty()) return text;
    if (!whole.empty() && !allOf(whole, IsAsciiDigit)) return text;
    if (!rest.empty()) {
        std::string_view exponent = rest.substr(1);
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
        if (!allOf(exponent, IsAsciiDigit)) return text;
    }
    double value = 0;
    std::string_view number = s[0] == '+' ? s.substr(1) : s;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value)) return text;
    return value;
}

// yaml-cpp decodes the escapes \N and \_ of double-quoted text into the single bytes 0x85 and
// 0xA0 instead of the UTF-8 of U+0085 and U+00A0. The text it read was valid UTF-8, so any byte
// that starts no sequence came from such an escape and is put back as its code point.
[[nodiscard]] std::string scalarText(const std::string& decoded) {
    if (FindInvalidUtf8(decoded) == std::string::npos) return decoded;
    std::string text;
    text.reserve(decoded.size() + 8);
    for (std::size_t at = 0; at < decoded.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(decoded, at, codePoint);
        if (length == 0) {
            (void)AppendUtf8(text, static_cast<unsigned char>(decoded[at]));
            ++at;
        } else {
            text.append(decoded, at, length);
            at += length;
        }
    }
    return text;
}

// Builds the document from the parser's events, without yaml-cpp's node graph, which for a
// large file takes some ten times the text's size. It builds what converting that graph would:
// the same values, and the same first error in the order of the document. An error is kept
// and the rest of the document is only read through, so that a syntax error anywhere in it
// still wins, as when the whole graph was loaded first.
//
// Aliases let a small text name the same subtree many times over; the budget stops a document
// that would expand into far more values than its text could hold by itself. Keys count
// nothing against it.
class DocumentReader final : public YAML::EventHandler {
public:
    explicit DocumentReader(std::size_t budget) : budget_(budget) {}

    [[nodiscard]] Result<json> Take() {
        if (error_) return std::unexpected(std::move(*error_));
        return std::move(root_);
    }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        if (error_) return;
        if (open_.empty()) {
            root_ = json::object();  // an empty document: no settings
            return;
        }
        if (keyDue()) return fail(mark, NotTextKey);
        place(Value{json(nullptr), std::nullopt, mark, 1, 0}, anchor);
    }

    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        if (error_) return;
        if (open_.empty()) return fail("the top level must be a mapping of settings, not a single value");
        std::string text = scalarText(value);
        json typed = tag == "?" ? plainScalar(text) : json(text);
        if (keyDue()) {
            // A key is text as written; named, it may stand elsewhere as a value too.
            if (anchor != YAML::NullAnchor) anchors_[anchor] = Value{std::move(typed), text, mark, 1, 0};
            open_.back().key = std::move(text);
            return;
        }
        place(Value{std::move(typed), std::move(text), mark, 1, 0}, anchor);
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        if (error_) return;
        const auto named = anchors_.find(anchor);
        if (named == anchors_.end()) {
            // An alias of a container still open names the container inside itself, which would
            // nest without end: the error stands at the alias that closes the loop.
            for (const Frame& frame : open_) {
                if (frame.anchor == anchor) return fail(mark, NestingTooDeepText());
            }
            return fail(mark, "the referenced anchor is not defined");
        }
        const Value& value = named->second;
        if (keyDue()) {
            if (!value.text) return fail(value.mark, NotTextKey);
            open_.back().key = *value.text;
            return;
        }
        place(value, YAML::NullAnchor);
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        if (error_) return;
        if (open_.empty()) return fail("the top level must be a mapping of settings, not a list");
        start(mark, anchor, json::array());
    }
    void OnSequenceEnd() override { end(); }

    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        if (error_) return;
        start(mark, anchor, json::object());
    }
    void OnMapEnd() override { end(); }

private:
    static constexpr const char* NotTextKey = "a mapping key must be text, not a list, a mapping or null";

    // A finished value: its document value, its text when it is a scalar (a key takes that),
    // where it starts, how many values it holds (itself included) and how many containers deep
    // it goes.
    struct Value {
        json document;
        std::optional<std::string> text;
        YAML::Mark mark;
        std::size_t count;
        int height;
    };

    struct Frame {
        json document;
        YAML::anchor_t anchor;
        YAML::Mark mark;
        std::optional<std::string> key;  // of a mapping: the key whose value comes next
        std::size_t count = 1;
        int height = 1;
    };

    [[nodiscard]] bool keyDue() const {
        return !open_.empty() && open_.back().document.is_object() && !open_.back().key;
    }

    void start(const YAML::Mark& mark, YAML::anchor_t anchor, json document) {
        if (keyDue()) return fail(mark, NotTextKey);
        if (!spend(1)) return;
        if (static_cast<int>(open_.size()) + 1 > MaxConfigNesting) return fail(mark, NestingTooDeepText());
        open_.push_back(Frame{std::move(document), anchor, mark, std::nullopt});
    }

    void end() {
        if (error_) return;
        Frame frame = std::move(open_.back());
        open_.pop_back();
        Value value{std::move(frame.document), std::nullopt, frame.mark, frame.count, frame.height};
        if (open_.empty()) {
            root_ = std::move(value.document);
            return;
        }
        attach(std::move(value), frame.anchor);
    }

    // A scalar, a null or an alias in a value's place: counted against the budget, then attached.
    void place(const Value& value, YAML::anchor_t anchor) {
        if (!spend(value.count)) return;
        // An aliased container lands deeper than where it was written.
        if (value.height > 0 && static_cast<int>(open_.size()) + value.height > MaxConfigNesting) {
            return fail(value.mark, NestingTooDeepText());
        }
        attach(value, anchor);
    }

    void attach(Value value, YAML::anchor_t anchor) {
        Frame& parent = open_.back();
        parent.count += value.count;
        parent.height = std::max(parent.height, value.height + 1);
        if (anchor != YAML::NullAnchor) anchors_[anchor] = value;
        if (parent.document.is_object()) {
            parent.document[*parent.key] = std::move(value.document);
            parent.key.reset();
        } else {
            parent.document.push_back(std::move(value.document));
        }
    }

    [[nodiscard]] bool spend(std::size_t values) {
        if (values > budget_) {
            fail("the document expands into too many values (aliases repeated too often)");
            return false;
        }
        budget_ -= values;
        return true;
    }

    void fail(const std::string& message) {
        if (!error_) error_ = Error::Plain(message);
    }
    void fail(const YAML::Mark& mark, const std::string& message) {
        if (mark.is_null()) return fail(message);
        fail(fmt::format("line {}, column {}: {}", mark.line + 1, mark.column + 1, message));
    }

    std::size_t budget_;
    std::vector<Frame> open_;
    std::map<YAML::anchor_t, Value> anchors_;
    json root_ = json::object();
    std::optional<Error> error_;
};

}  // namespace

Result<json> ParseYamlConfig(std::string_view text) {
    try {
        std::istringstream stream{std::string(text)};
        YAML::Parser parser(stream);
        DocumentReader reader(std::max<std::size_t>(100'000, 2 * text.size()));
        parser.HandleNextDocument(reader);  // the first document only, as for a single file
        return reader.Take();
    } catch (const YAML::DeepRecursion&) {
        // yaml-cpp's own guard (2000 levels) reports itself only as "bad file", at no useful place.
        return Fail(NestingTooDeepText());
    } catch (const YAML::Exception& e) {
        if (e.mark.is_null()) return Fail(e.msg);
        return Fail(fmt::format("line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

}  // namespace quenda
