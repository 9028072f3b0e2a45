#include "core/config_formats/json_format.hpp"

#include "core/config_formats/nesting_limit.hpp"

#include <exception>
#include <string>

namespace quenda {

namespace {

using nlohmann::json;

struct TooDeep {};

// nlohmann's texts start with "[json.exception.parse_error.101] parse error at ": keep the rest.
std::string cleanMessage(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        const std::size_t close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    if (what.starts_with("parse error at ")) what.remove_prefix(15);
    return std::string(what);
}

}  // namespace

Result<json> ParseJsonConfig(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return json::object();
    json document;
    try {
        // The callback sees how many containers are open before each new one; refusing early
        // keeps a hostile document from being built at all.
        document = json::parse(text.begin(), text.end(), [](int depth, json::parse_event_t event, json&) {
            if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
                depth >= MaxConfigNesting) {
                throw TooDeep{};
            }
            return true;
        });
    } catch (const TooDeep&) {
        return Fail(NestingTooDeepText());
    } catch (const json::exception& e) {
        return Fail(cleanMessage(e.what()));
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    if (!document.is_object()) {
        return Fail(std::string("the top level must be an object of settings, not ") +
                    (document.is_array() ? "a list" : "a single value"));
    }
    return document;
}

}  // namespace quenda
