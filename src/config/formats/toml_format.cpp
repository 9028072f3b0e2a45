/*
 * Passes the text through the guard, lets toml++ parse either the original or the respelled copy,
 * and converts the resulting tree to JSON recursively. Exceptions from the library are turned into
 * failed results here, while failures of the guard and the conversion return through TRY.
 */
#include "config/formats/toml_format.hpp"

#include "config/formats/nesting_limit.hpp"
#include "config/formats/toml_guard.hpp"

#include <fmt/format.h>

// toml++ checks its own state with assertions that some invalid texts trip ("[" alone on a
// line): a build without NDEBUG would abort on them where the shipped build reports the parse
// error. Every build reads TOML as the shipped one does.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

#include <cmath>
#include <exception>
#include <optional>
#include <sstream>
#include <string>

namespace quenda {

namespace {

using nlohmann::json;

template <class T>
std::string textOf(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// depth is the level a container at this node would occupy, 1 for the root. Scalars are not
// checked, so a value inside the 64th level passes while a table or array there is refused.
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
        // Handled before the number case because nlohmann would write a non-finite double as null.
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
    // Must stay alive during the parse, which reads through a view of it.
    const std::optional<std::string> respelled = TRY(GuardTomlText(text));
    try {
        const toml::table table = toml::parse(respelled ? std::string_view(*respelled) : text);
        return convert(table, 1);
    } catch (const toml::parse_error& e) {
        // parse_error derives from std::exception, so this handler has to come first or the
        // position would be lost. In a respelled text, columns after an inserted escape count the
        // longer spelling.
        const toml::source_position begin = e.source().begin;
        if (!begin) return Fail(std::string(e.description()));
        return Fail(fmt::format("line {}, column {}: {}", begin.line, begin.column, e.description()));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

}  // namespace quenda
