/*
 * Turns YAML text into a JSON object of settings, or into an error that names a line and column
 * where yaml-cpp supplies one. yaml-cpp builds the node tree first; a Converter then walks it
 * depth first, with one budget for the whole walk and the depth passed down the calls. Scalars go
 * through scalarText to mend their bytes, and plain ones then through plainScalar to get a type.
 * Exceptions from yaml-cpp become the same kind of error Result that the walk itself returns.
 */
#include "core/config_formats/yaml_format.hpp"

#include "core/config_formats/nesting_limit.hpp"
#include "base/ascii_chars.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

namespace quenda {

namespace {

using nlohmann::json;

// False for empty text, so a lone "-" or an exponent without digits, as in "1e", is not taken for
// a number.
bool allOf(std::string_view s, bool (*pred)(char)) { return !s.empty() && std::ranges::all_of(s, pred); }

// Gives an unquoted scalar its JSON type: boolean, integer or double. A form that doesn't match or
// a value that doesn't fit falls back to the text, not to an error: "1.2.3" stays a string.
json plainScalar(const std::string& text) {
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;

    std::string_view s = text;
    auto asInteger = [&](std::string_view digits, int base, bool negative) -> json {
        std::uint64_t magnitude = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        // Digits left over count as a mismatch too: "0x1g" stops before the g and stays text.
        if (ec != std::errc() || ptr != digits.data() + digits.size()) return text;
        if (negative) {
            // The negative range reaches one further: "-9223372036854775808" passes, and
            // subtracting in unsigned arithmetic avoids the overflow of a signed negation.
            if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return text;
            return static_cast<std::int64_t>(0 - magnitude);
        }
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return text;
        return static_cast<std::int64_t>(magnitude);
    };
    // Must come before the search for an exponent, since the e of "0x1e" is a digit (the result is
    // 30). A signed "-0x10" doesn't match here and stays text through the leading zero check.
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
    // "1.5e3" splits into whole "1", fraction "5" and rest "e3"; without an exponent rest ends up
    // empty.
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
    // from_chars accepts a leading minus but no plus.
    std::string_view number = s[0] == '+' ? s.substr(1) : s;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // "1e999" is out of a double's range and stays text.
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

// Aliases let a small text name the same subtree many times over; the budget stops a document
// that would expand into far more values than its text could hold by itself.
class Converter {
public:
    explicit Converter(std::size_t budget) : budget_(budget) {}

    // Takes one unit of budget per value, scalars included, and again for each visit through an
    // alias. The root has depth 1, so MaxConfigNesting nested containers pass and one more is
    // refused.
    [[nodiscard]] Result<json> Convert(const YAML::Node& node, int depth) {
        if (budget_ == 0) return Fail("the document expands into too many values (aliases repeated too often)");
        --budget_;
        switch (node.Type()) {
            case YAML::NodeType::Undefined:
            case YAML::NodeType::Null: return json(nullptr);
            case YAML::NodeType::Scalar: {
                std::string text = scalarText(node.Scalar());
                // yaml-cpp gives plain scalars the tag "?" and quoted ones another, so 80 becomes
                // a number while "80" in quotes stays text.
                return node.Tag() == "?" ? plainScalar(text) : json(std::move(text));
            }
            case YAML::NodeType::Sequence: {
                if (depth > MaxConfigNesting) return fail(node, NestingTooDeepText());
                json list = json::array();
                for (const YAML::Node& item : node) list.push_back(TRY(Convert(item, depth + 1)));
                return list;
            }
            case YAML::NodeType::Map: {
                if (depth > MaxConfigNesting) return fail(node, NestingTooDeepText());
                json object = json::object();
                for (const auto& member : node) {
                    if (!member.first.IsScalar())
                        return fail(member.first, "a mapping key must be text, not a list, a mapping or null");
                    // Keys skip plainScalar, so the key 8080 is the text "8080". When two keys
                    // give the same text, the later value replaces the earlier one.
                    object[scalarText(member.first.Scalar())] = TRY(Convert(member.second, depth + 1));
                }
                return object;
            }
        }
        return json(nullptr);
    }

private:
    // Adds the node's position when it has one; marks count from 0, messages from 1.
    static std::unexpected<Error> fail(const YAML::Node& node, const std::string& message) {
        const YAML::Mark mark = node.Mark();
        if (mark.is_null()) return Fail(message);
        return Fail(fmt::format("line {}, column {}: {}", mark.line + 1, mark.column + 1, message));
    }

    std::size_t budget_;
};

}  // namespace

// The order of the handlers matters: DeepRecursion derives from YAML::Exception, which derives
// from std::exception, so the narrower type must be caught first.
Result<json> ParseYamlConfig(std::string_view text) {
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        // Empty or comment-only text loads as null and means no settings.
        if (!root.IsDefined() || root.IsNull()) return json::object();
        if (!root.IsMap()) {
            return Fail(std::string("the top level must be a mapping of settings, not ") +
                        (root.IsSequence() ? "a list" : "a single value"));
        }
        // A short text may expand to 100,000 values; one of 1,000,000 bytes gets 2,000,000.
        Converter converter(std::max<std::size_t>(100'000, 2 * text.size()));
        return converter.Convert(root, 1);
    } catch (const YAML::DeepRecursion&) {
        // yaml-cpp's own guard (2000 levels) reports itself only as "bad file", at no useful place.
        return Fail(NestingTooDeepText());
    } catch (const YAML::Exception& e) {
        // e.msg is the bare reason; what() would carry yaml-cpp's own position text as well.
        if (e.mark.is_null()) return Fail(e.msg);
        return Fail(fmt::format("line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

}  // namespace quenda
