#pragma once
// How the client writes JSON bodies and reads JSON answers into records.
//
// Writing: compact text, a record's members in field order, every member always present; maps in
// ascending byte order of their keys; strings escaped by JsonQuote; an absent list, map or
// free-form value as null, a present but empty list as [] and map as {}.
//
// Reading: a member fills the field of the same name, else the field whose name matches without
// regard to letter case; unknown members are ignored; null leaves a field empty; a member of the
// wrong type is an error, yet the other members still fill and the first such error is reported.

#include "base/error.hpp"
#include "base/json_text.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenda::vrx {

// A record read from JSON together with the first error met while filling it.
template <class T>
struct Decoded {
    T Value;
    std::optional<Error> Failure;
};

// --- writing ---

// The elements joined into a JSON list by writeElement; null when absent.
template <class T, class W>
[[nodiscard]] std::string JsonList(const std::optional<std::vector<T>>& list, W writeElement) {
    if (!list) return "null";
    std::string out = "[";
    for (const auto& element : *list) {
        if (out.size() > 1) out += ',';
        out += writeElement(element);
    }
    return out + "]";
}

// The pairs as a JSON object in ascending byte order of keys; null when absent.
template <class V, class W>
[[nodiscard]] std::string JsonMap(const std::optional<std::map<std::string, V>>& map, W writeValue) {
    if (!map) return "null";
    std::string out = "{";
    for (const auto& [key, value] : *map) {
        if (out.size() > 1) out += ',';
        out += JsonQuote(key);
        out += ':';
        out += writeValue(value);
    }
    return out + "}";
}

[[nodiscard]] std::string JsonStringList(const std::optional<std::vector<std::string>>& list);
[[nodiscard]] std::string JsonStringMap(const std::optional<std::map<std::string, std::string>>& map);

// A free-form value in this module's text form (objects in key order); null when absent. Fails on
// a value JSON cannot express (a number that is not finite, binary data).
[[nodiscard]] Result<std::string> JsonFreeValue(const std::optional<nlohmann::json>& value);

// --- reading ---

[[nodiscard]] std::string_view JsonTypeName(const nlohmann::json& value);
[[nodiscard]] std::string_view JsonTypeName(const nlohmann::ordered_json& value);

// Refuses text that opens more brackets at once than any answer of the server could, before a
// parser builds it level by level. ParseJson and the other readers check it first.
[[nodiscard]] Result<void> CheckJsonNesting(std::string_view text);
// The whole text as one JSON value; only white space may follow it.
[[nodiscard]] Result<nlohmann::json> ParseJson(std::string_view text);
// The same with object members kept in the order of the text, as record reading needs.
[[nodiscard]] Result<nlohmann::ordered_json> ParseOrderedJson(std::string_view text);
// The first JSON value of the text; whatever follows it is not looked at.
[[nodiscard]] Result<nlohmann::ordered_json> ParseFirstJsonValue(std::string_view text);

// Fills the fields of one record from a JSON object. Register each field under its JSON name,
// then call Fill. Holds references to the fields: use it while the record lives.
class RecordReader {
public:
    using Setter = std::function<std::optional<Error>(const nlohmann::ordered_json& value)>;

    RecordReader& String(std::string name, std::string& field);
    RecordReader& Int(std::string name, std::int64_t& field);
    RecordReader& Bool(std::string name, bool& field);
    RecordReader& StringMapList(std::string name, std::vector<std::map<std::string, std::string>>& field);
    // setter sees every non-null value and returns its type error, if any.
    RecordReader& Custom(std::string name, Setter setter);

    // The first type error, the others still filled. Null fills nothing; a value that is not an
    // object fills nothing and is an error.
    [[nodiscard]] std::optional<Error> Fill(const nlohmann::ordered_json& object) const;

private:
    struct Field {
        std::string name;
        Setter setter;
    };
    std::vector<Field> fields_;
};

// The type error for a value at a member.
[[nodiscard]] Error JsonTypeError(std::string_view member, const nlohmann::ordered_json& value,
                                  std::string_view want);

}  // namespace quenda::vrx
