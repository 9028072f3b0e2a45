#include "vrx/response_map.hpp"

#include "vrx/json_rules.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <iterator>
#include <sstream>

namespace quenda::vrx {

namespace {

Error shapeError(std::string_view where, const nlohmann::json& value, std::string_view want) {
    return Error::Plain(fmt::format("cannot decode the list answer: {} is {}, expected {}", where,
                                    JsonTypeName(value), want));
}

}  // namespace

Result<ListMap> ResponseToMap(std::string_view body) {
    auto parsed = TRY(ParseJson(body));
    ListMap out;
    if (parsed.is_null()) return out;
    if (!parsed.is_object()) return Fail(shapeError("the answer", parsed, "an object"));
    for (const auto& [name, list] : parsed.items()) {
        auto& elements = out[name];
        if (list.is_null()) continue;
        if (!list.is_array()) return Fail(shapeError(fmt::format("member \"{}\"", name), list, "a list"));
        for (const auto& element : list) {
            auto& fields = elements.emplace_back();
            if (element.is_null()) continue;
            if (!element.is_object()) {
                return Fail(shapeError(fmt::format("an element of \"{}\"", name), element, "an object"));
            }
            for (const auto& [key, value] : element.items()) {
                if (value.is_null()) {
                    fields[key];
                } else if (value.is_string()) {
                    fields[key] = value.get<std::string>();
                } else {
                    return Fail(shapeError(fmt::format("member \"{}\" of an element of \"{}\"", key, name), value,
                                           "a string"));
                }
            }
        }
    }
    return out;
}

Result<ListMap> ResponseToMap(std::istream& body) {
    std::string text((std::istreambuf_iterator<char>(body)), std::istreambuf_iterator<char>());
    if (body.bad()) return Fail("failed in reading the answer");
    return ResponseToMap(std::string_view(text));
}

}  // namespace quenda::vrx
