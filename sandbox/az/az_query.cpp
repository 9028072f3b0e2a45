#include "az/az_query.hpp"

#include "base/text_trim.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>
#include <vector>

namespace quenda::sandbox {

namespace {

struct QueryStep {
    enum class Kind { Project, Index, Field } kind;
    std::size_t index = 0;
    std::string field;
};

// JMESPath's false values: null, false, and an empty string, list or object.
bool falseInJmespath(const nlohmann::json& value) {
    if (value.is_null()) return true;
    if (value.is_boolean()) return !value.get<bool>();
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return value.empty();
    return false;
}

std::optional<std::vector<QueryStep>> parseQuery(std::string_view query) {
    std::vector<QueryStep> steps;
    std::size_t at = 0;
    while (at < query.size()) {
        if (query[at] == '[') {
            std::size_t close = query.find(']', at);
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view inside = query.substr(at + 1, close - at - 1);
            if (inside.empty()) {
                steps.push_back({QueryStep::Kind::Project, 0, {}});
            } else {
                std::size_t n = 0;
                auto [end, ec] = std::from_chars(inside.data(), inside.data() + inside.size(), n);
                if (ec != std::errc() || end != inside.data() + inside.size()) return std::nullopt;
                steps.push_back({QueryStep::Kind::Index, n, {}});
            }
            at = close + 1;
            continue;
        }
        if (query[at] == '.') {
            if (steps.empty()) return std::nullopt;
            ++at;
        }
        std::size_t end = at;
        while (end < query.size() && query[end] != '.' && query[end] != '[') ++end;
        if (end == at) return std::nullopt;
        steps.push_back({QueryStep::Kind::Field, 0, std::string(query.substr(at, end - at))});
        at = end;
    }
    return steps;
}

nlohmann::json evaluate(const nlohmann::json& value, const std::vector<QueryStep>& steps, std::size_t i) {
    if (i == steps.size()) return value;
    const QueryStep& step = steps[i];
    switch (step.kind) {
    case QueryStep::Kind::Project: {
        if (!value.is_array()) return nullptr;
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value) {
            nlohmann::json selected = evaluate(element, steps, i + 1);
            if (!selected.is_null()) out.push_back(std::move(selected));
        }
        return out;
    }
    case QueryStep::Kind::Index:
        if (!value.is_array() || step.index >= value.size()) return nullptr;
        return evaluate(value[step.index], steps, i + 1);
    case QueryStep::Kind::Field:
        if (!value.is_object() || !value.contains(step.field)) return nullptr;
        return evaluate(value[step.field], steps, i + 1);
    }
    return nullptr;
}

std::string tsvScalar(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    // knack 0.10.1 knack/output.py _TsvOutput._dump_obj: str(data).lower() for a bool.
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_null()) return "";
    if (value.is_object()) {
        std::string line;
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (member.is_object() || member.is_array()) continue;
            if (!first) line += '\t';
            first = false;
            line += tsvScalar(member);
        }
        return line;
    }
    return value.dump();
}

// ---- table: knack's _TableOutput (knack 0.10.1 knack/output.py) through tabulate's "simple" format ----

// A cell as Python's str() writes it.
std::string cellText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    return value.dump();
}

// One row: an object's scalar members under its capitalized names, less id, type and etag; a
// list's elements as Column1, Column2...; anything else as Result.
std::vector<std::pair<std::string, nlohmann::json>> tableRow(const nlohmann::json& item) {
    std::vector<std::pair<std::string, nlohmann::json>> row;
    if (item.is_object()) {
        for (const auto& [key, member] : item.items()) {
            if (key == "id" || key == "type" || key == "etag") continue;
            if (member.is_null() || member.is_array() || member.is_object() || key.empty()) continue;
            std::string header = key;
            header[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(header[0])));
            row.emplace_back(std::move(header), member);
        }
    } else if (item.is_array()) {
        for (std::size_t i = 0; i < item.size(); ++i) row.emplace_back("Column" + std::to_string(i + 1), item[i]);
    } else {
        row.emplace_back("Result", item);
    }
    return row;
}

std::string tableText(const nlohmann::json& value) {
    std::vector<std::vector<std::pair<std::string, nlohmann::json>>> rows;
    if (value.is_array()) {
        for (const auto& item : value) rows.push_back(tableRow(item));
    } else {
        rows.push_back(tableRow(value));
    }
    // The columns in the order the rows first name them; each at least two wider than its header.
    std::vector<std::string> headers;
    std::vector<std::size_t> widths;
    std::vector<bool> numeric;
    for (const auto& row : rows) {
        for (const auto& [header, cell] : row) {
            auto at = std::find(headers.begin(), headers.end(), header);
            const std::size_t column = static_cast<std::size_t>(at - headers.begin());
            if (at == headers.end()) {
                headers.push_back(header);
                widths.push_back(header.size() + 2);
                numeric.push_back(true);
            }
            widths[column] = std::max(widths[column], cellText(cell).size());
            numeric[column] = numeric[column] && cell.is_number();
        }
    }
    if (headers.empty()) return "\n";
    auto line = [&](auto textOf) {
        std::string out;
        for (std::size_t column = 0; column < headers.size(); ++column) {
            const std::string text = textOf(column);
            const std::string pad(widths[column] - std::min(widths[column], text.size()), ' ');
            out += (column == 0 ? "" : "  ") + (numeric[column] ? pad + text : text + pad);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out + "\n";
    };
    std::string out = line([&](std::size_t column) { return headers[column]; });
    out += line([&](std::size_t column) { return std::string(widths[column], '-'); });
    for (const auto& row : rows) {
        out += line([&](std::size_t column) {
            for (const auto& [header, cell] : row) {
                if (header == headers[column]) return cellText(cell);
            }
            return std::string();
        });
    }
    return out;
}

// ---- yaml: PyYAML's safe_dump in block style, keys sorted (knack 0.10.1 format_yaml) ----

// Whether PyYAML would write the string without quotes: not text its resolver reads as another
// type (PyYAML's resolver.py: bool, null, int, float, timestamp), no indicator at its start and
// nothing that ends a plain scalar inside.
bool plainYaml(const std::string& text) {
    static const std::regex otherType(
        "yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF|~|null|Null|NULL"
        "|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"
        "|[-+]?[0-9][0-9_]*\\.[0-9_]*([eE][-+][0-9]+)?|\\.[0-9][0-9_]*([eE][-+][0-9]+)?"
        "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
        "|[0-9]{4}-[0-9]{2}-[0-9]{2}"
        "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
        "([ \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?");
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
        std::isspace(static_cast<unsigned char>(text.back())) || std::regex_match(text, otherType)) {
        return false;
    }
    const char first = text.front();
    if (std::string_view("?:,[]{}#&*!|>'\"%@`").find(first) != std::string_view::npos) return false;
    if (first == '-' && (text.size() == 1 || text[1] == ' ')) return false;
    if (text.back() == ':' || text.find(": ") != std::string::npos || text.find(" #") != std::string::npos) {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string yamlScalar(const nlohmann::json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_array()) return "[]";  // only empty ones are written inline
    if (value.is_object()) return "{}";
    if (!value.is_string()) return value.dump();
    const std::string& text = value.get_ref<const std::string&>();
    if (plainYaml(text)) return text;
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return nlohmann::json(text).dump();  // double-quoted, with JSON's escapes, which YAML shares
    }
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

bool isBlock(const nlohmann::json& value) { return (value.is_array() || value.is_object()) && !value.empty(); }

// A non-empty list or object as lines indented by `indent`. A list under a key is not indented
// further, as PyYAML writes it; an element that is itself a block starts on the "- " line.
std::string yamlBlock(const nlohmann::json& value, std::size_t indent) {
    const std::string margin(indent, ' ');
    std::string out;
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            out += margin + yamlScalar(key);
            if (isBlock(member)) {
                out += ":\n" + yamlBlock(member, member.is_object() ? indent + 2 : indent);
            } else {
                out += ": " + yamlScalar(member) + "\n";
            }
        }
        return out;
    }
    for (const auto& element : value) {
        if (isBlock(element)) {
            const std::string nested = yamlBlock(element, indent + 2);
            out += margin + "- " + nested.substr(indent + 2);
        } else {
            out += margin + "- " + yamlScalar(element) + "\n";
        }
    }
    return out;
}

std::string yamlDocument(const nlohmann::json& value) {
    if (isBlock(value)) return yamlBlock(value, 0);
    // A lone scalar is a document PyYAML ends with "...".
    return yamlScalar(value) + (value.is_array() || value.is_object() ? "\n" : "\n...\n");
}

}  // namespace

std::optional<nlohmann::json> EvalQuery(const nlohmann::json& value, std::string_view query) {
    // `a || b || c`: every side is read first, as a parser does; then the first side that is not
    // false in JMESPath's sense wins, else the last. The paths hold no brackets with "||" inside,
    // so the query splits at every "||".
    std::vector<std::vector<QueryStep>> sides;
    for (std::size_t from = 0;;) {
        const std::size_t bar = query.find("||", from);
        const std::string side = TrimBlankSpace(query.substr(from, bar == std::string_view::npos ? bar : bar - from));
        auto steps = parseQuery(side);
        if (!steps || (side.empty() && query.size() != side.size())) return std::nullopt;
        sides.push_back(std::move(*steps));
        if (bar == std::string_view::npos) break;
        from = bar + 2;
    }
    nlohmann::json selected;
    for (const auto& steps : sides) {
        selected = evaluate(value, steps, 0);
        if (!falseInJmespath(selected)) break;
    }
    return selected;
}

std::optional<std::string> RenderOutput(const nlohmann::json& value, std::string_view format) {
    // jsonc and yamlc differ from json and yaml only by colour, which az leaves out of a pipe.
    if (format.empty() || format == "json" || format == "jsonc") {
        return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    if (format == "none") return std::string();
    if (format == "tsv") {
        if (value.is_null()) return std::string();
        if (!value.is_array()) return tsvScalar(value) + "\n";
        std::string out;
        for (const auto& element : value) out += tsvScalar(element) + "\n";
        return out;
    }
    if (format == "table") return tableText(value);
    if (format == "yaml" || format == "yamlc") return yamlDocument(value);
    return std::nullopt;
}

}  // namespace quenda::sandbox
