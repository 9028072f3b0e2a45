#include "core/config_formats/toml_format.hpp"

#include "core/config_formats/nesting_limit.hpp"
#include "base/ascii_chars.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <cmath>
#include <exception>
#include <sstream>
#include <string>

namespace quenda {

namespace {

using nlohmann::json;

// Two inputs that toml++ 3.3 cannot survive are refused before it sees them; the scan skips
// strings and comments. A key of some ten thousand dotted parts overflows its stack: the dots
// of each run of key-like text are counted (values never chain more than one dot: 1.5,
// 07:32:00.999). A character beyond ASCII where whitespace or a bare key may stand (`[[Ɗ`)
// reaches a branch it marks unreachable, and the program crashes: outside strings and comments
// TOML allows only ASCII, so any such character is an error anyway.
[[nodiscard]] Result<void> checkBareText(std::string_view text) {
    int dots = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            dots = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            const bool basic = c == '"';
            if (text.substr(i, 3) == std::string_view(basic ? "\"\"\"" : "'''")) {
                i += 3;
                while (i < text.size() && text.substr(i, 3) != std::string_view(basic ? "\"\"\"" : "'''")) {
                    i += basic && text[i] == '\\' ? 2 : 1;
                }
                i += 3;
                // Up to two more quotes belong to the content: """a""""" holds a"".
                for (int extra = 0; extra < 2 && i < text.size() && text[i] == c; ++extra) ++i;
                dots = 0;  // multi-line strings are values, never keys
                continue;
            }
            ++i;
            while (i < text.size() && text[i] != c && text[i] != '\n') i += basic && text[i] == '\\' ? 2 : 1;
            ++i;
            continue;  // a quoted key part may be followed by more dotted parts
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            return Fail(TextPosition(text, i) + ": a character other than ASCII outside a string or comment");
        }
        if (c == '.') {
            if (++dots >= MaxConfigNesting) return Fail(TextPosition(text, i) + ": key " + NestingTooDeepText());
        } else if (!(IsAsciiAlnum(c) || c == '_' || c == '-' || IsSpaceOrTab(c))) {
            dots = 0;
        }
        ++i;
    }
    return {};
}

template <class T>
std::string textOf(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

[[nodiscard]] Result<json> convert(const toml::node& node, int depth) {
    if (const toml::table* table = node.as_table()) {
        if (depth > MaxConfigNesting) return Fail(NestingTooDeepText());
        json object = json::object();
        for (const auto& [key, value] : *table) object[std::string(key.str())] = TRY(convert(value, depth + 1));
        return object;
    }
    if (const toml::array* array = node.as_array()) {
        if (depth > MaxConfigNesting) return Fail(NestingTooDeepText());
        json list = json::array();
        for (const toml::node& item : *array) list.push_back(TRY(convert(item, depth + 1)));
        return list;
    }
    if (const auto* s = node.as_string()) return json(s->get());
    if (const auto* i = node.as_integer()) return json(i->get());
    if (const auto* b = node.as_boolean()) return json(b->get());
    if (const auto* f = node.as_floating_point()) {
        const double d = f->get();
        if (std::isnan(d)) return json("nan");
        if (std::isinf(d)) return json(d < 0 ? "-inf" : "inf");
        return json(d);
    }
    if (const auto* d = node.as_date()) return json(textOf(d->get()));
    if (const auto* t = node.as_time()) return json(textOf(t->get()));
    if (const auto* dt = node.as_date_time()) return json(textOf(dt->get()));
    return json(nullptr);
}

}  // namespace

Result<json> ParseTomlConfig(std::string_view text) {
    TRY(checkBareText(text));
    try {
        const toml::table table = toml::parse(text);
        return convert(table, 1);
    } catch (const toml::parse_error& e) {
        const toml::source_position begin = e.source().begin;
        if (!begin) return Fail(std::string(e.description()));
        return Fail(fmt::format("line {}, column {}: {}", begin.line, begin.column, e.description()));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

}  // namespace quenda
