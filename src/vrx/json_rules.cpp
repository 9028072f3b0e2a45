#include "vrx/json_rules.hpp"

#include "base/ascii_case.hpp"

#include <fmt/format.h>

#include <cmath>

namespace quenda::vrx {

namespace {

template <class Json>
std::string_view typeName(const Json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::object: return "an object";
        case nlohmann::json::value_t::array: return "a list";
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: return "a number";
        default: return "binary data";
    }
}

// Deeper than any answer of the server; a body nested further would be built in memory level by
// level before the parser could object to it.
constexpr size_t MaxNesting = 10000;

bool nestsTooDeep(std::string_view text) {
    size_t depth = 0;
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const char c = text[i++];
        if (c == '"') {
            // Most of an answer is string content: run through it in one tight loop.
            while (i < size && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == '{' || c == '[') {
            if (++depth > MaxNesting) return true;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return false;
}

template <class Json>
Result<Json> parse(std::string_view text) {
    TRY(CheckJsonNesting(text));
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // The parser's own message quotes the text it choked on: keep only the position.
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            return Fail("the answer is empty where JSON was expected");
        }
        return Fail(fmt::format("the answer is not well-formed JSON (at byte {})", e.byte));
    } catch (const nlohmann::json::exception& e) {
        return Fail(fmt::format("the answer cannot be read as JSON (error {})", e.id));
    }
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the first JSON value of text ends, found by matching brackets outside strings. A value
// that never closes runs to the end, where the parser reports it.
size_t firstValueEnd(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isJsonSpace(text[i])) ++i;
    if (i == text.size()) return i;
    char first = text[i];
    if (first != '{' && first != '[' && first != '"') {
        while (i < text.size() && !isJsonSpace(text[i]) && text[i] != ',' && text[i] != ']' && text[i] != '}' &&
               text[i] != '[' && text[i] != '{' && text[i] != '"') {
            ++i;
        }
        return i;
    }
    int depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return text.size();
}

Result<std::string> freeValue(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return std::string("null");
        case nlohmann::json::value_t::boolean: return std::string(value.get<bool>() ? "true" : "false");
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return value.dump();
        case nlohmann::json::value_t::number_float:
            if (!std::isfinite(value.get<double>())) return Fail("a number that is not finite cannot be written as JSON");
            return value.dump();
        case nlohmann::json::value_t::string: return JsonQuote(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::array: {
            std::string out = "[";
            for (const auto& element : value) {
                if (out.size() > 1) out += ',';
                out += TRY(freeValue(element));
            }
            return out + "]";
        }
        case nlohmann::json::value_t::object: {
            // nlohmann::json keeps members in a std::map: ascending byte order already.
            std::string out = "{";
            for (const auto& [key, member] : value.items()) {
                if (out.size() > 1) out += ',';
                out += JsonQuote(key);
                out += ':';
                out += TRY(freeValue(member));
            }
            return out + "}";
        }
        default: return Fail("binary data cannot be written as JSON");
    }
}

}  // namespace

std::string JsonStringList(const std::optional<std::vector<std::string>>& list) {
    return JsonList(list, [](const std::string& s) { return JsonQuote(s); });
}

std::string JsonStringMap(const std::optional<std::map<std::string, std::string>>& map) {
    return JsonMap(map, [](const std::string& s) { return JsonQuote(s); });
}

Result<std::string> JsonFreeValue(const std::optional<nlohmann::json>& value) {
    if (!value) return std::string("null");
    return freeValue(*value);
}

std::string_view JsonTypeName(const nlohmann::json& value) { return typeName(value); }
std::string_view JsonTypeName(const nlohmann::ordered_json& value) { return typeName(value); }

Result<void> CheckJsonNesting(std::string_view text) {
    if (nestsTooDeep(text)) return Fail(fmt::format("the answer nests deeper than {} levels", MaxNesting));
    return {};
}

Result<nlohmann::json> ParseJson(std::string_view text) { return parse<nlohmann::json>(text); }

Result<nlohmann::ordered_json> ParseOrderedJson(std::string_view text) {
    return parse<nlohmann::ordered_json>(text);
}

Result<nlohmann::ordered_json> ParseFirstJsonValue(std::string_view text) {
    return parse<nlohmann::ordered_json>(text.substr(0, firstValueEnd(text)));
}

Error JsonTypeError(std::string_view member, const nlohmann::ordered_json& value, std::string_view want) {
    return Error::Plain(fmt::format("cannot decode the member \"{}\": it is {}, expected {}", member,
                                    typeName(value), want));
}

RecordReader& RecordReader::String(std::string name, std::string& field) {
    return Custom(name, [&field, name](const nlohmann::ordered_json& v) -> std::optional<Error> {
        if (!v.is_string()) return JsonTypeError(name, v, "a string");
        field = v.get<std::string>();
        return std::nullopt;
    });
}

RecordReader& RecordReader::Int(std::string name, std::int64_t& field) {
    return Custom(name, [&field, name](const nlohmann::ordered_json& v) -> std::optional<Error> {
        if (v.is_number_integer() && !v.is_number_unsigned()) {
            field = v.get<std::int64_t>();
            return std::nullopt;
        }
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
            field = static_cast<std::int64_t>(v.get<std::uint64_t>());
            return std::nullopt;
        }
        return JsonTypeError(name, v, "an integer of 64 bits");
    });
}

RecordReader& RecordReader::Bool(std::string name, bool& field) {
    return Custom(name, [&field, name](const nlohmann::ordered_json& v) -> std::optional<Error> {
        if (!v.is_boolean()) return JsonTypeError(name, v, "a boolean");
        field = v.get<bool>();
        return std::nullopt;
    });
}

RecordReader& RecordReader::StringMapList(std::string name, std::vector<std::map<std::string, std::string>>& field) {
    return Custom(name, [&field, name](const nlohmann::ordered_json& v) -> std::optional<Error> {
        if (!v.is_array()) return JsonTypeError(name, v, "a list");
        std::optional<Error> first;
        field.clear();
        for (const auto& element : v) {
            auto& map = field.emplace_back();
            if (element.is_null()) continue;
            if (!element.is_object()) {
                if (!first) first = JsonTypeError(name, element, "a list of objects");
                continue;
            }
            for (const auto& [key, value] : element.items()) {
                if (value.is_string()) {
                    map[key] = value.get<std::string>();
                } else if (value.is_null()) {
                    map[key];
                } else if (!first) {
                    first = JsonTypeError(fmt::format("{}.{}", name, key), value, "a string");
                }
            }
        }
        return first;
    });
}

RecordReader& RecordReader::Custom(std::string name, Setter setter) {
    fields_.push_back(Field{std::move(name), std::move(setter)});
    return *this;
}

std::optional<Error> RecordReader::Fill(const nlohmann::ordered_json& object) const {
    if (object.is_null()) return std::nullopt;
    if (!object.is_object()) return JsonTypeError("(the answer)", object, "an object");
    std::optional<Error> first;
    for (const auto& [key, value] : object.items()) {
        const Field* target = nullptr;
        for (const auto& field : fields_) {
            if (field.name == key) {
                target = &field;
                break;
            }
        }
        if (target == nullptr) {
            std::string folded = AsciiLower(key);
            for (const auto& field : fields_) {
                if (AsciiLower(field.name) == folded) {
                    target = &field;
                    break;
                }
            }
        }
        if (target == nullptr || value.is_null()) continue;
        auto error = target->setter(value);
        if (error && !first) first = std::move(error);
    }
    return first;
}

}  // namespace quenda::vrx
