#include "config/formats/json_format.hpp"

#include "config/formats/nesting_limit.hpp"

#include "base/json_scan.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace quenda {

namespace {

using nlohmann::json;

// nlohmann's own document builder, refusing a container below MaxConfigNesting open ones as
// the parser meets it, so a hostile document is never built. Counting here costs nothing per
// value, unlike a parse callback, which is called for every event and builds through a slower path.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<json>;
    explicit DepthLimitedBuilder(json& document) : Base(document, true) {}

    bool start_object(std::size_t elements) { return enter() && Base::start_object(elements); }
    bool start_array(std::size_t elements) { return enter() && Base::start_array(elements); }
    bool end_object() { return leave() && Base::end_object(); }
    bool end_array() { return leave() && Base::end_array(); }

    [[nodiscard]] bool TooDeep() const { return tooDeep_; }

private:
    bool enter() {
        if (open_ >= MaxConfigNesting) {
            tooDeep_ = true;
            return false;
        }
        ++open_;
        return true;
    }
    bool leave() {
        --open_;
        return true;
    }

    int open_ = 0;
    bool tooDeep_ = false;
};

// Builds the document the quick scanner reads: what nlohmann's builder would build from the same
// events (a later member of the same name replaces the earlier one). A top level that is no
// object is declined, so that the general parser's path words the error.
class PlainDocumentBuilder {
public:
    explicit PlainDocumentBuilder(json& document) : document_(document) {}

    bool StartObject() { return open(json::value_t::object); }
    bool StartArray() { return open(json::value_t::array); }
    bool EndObject() { return close(); }
    bool EndArray() { return close(); }
    bool Key(std::string_view name) {
        slot_ = &(*open_.back()->get_ptr<json::object_t*>())[json::string_t(name)];
        return true;
    }
    bool String(std::string_view text) { return place(json(json::string_t(text))) != nullptr; }
    bool Null() { return place(json(nullptr)) != nullptr; }
    bool Bool(bool value) { return place(json(value)) != nullptr; }
    bool Unsigned(std::uint64_t value) { return place(json(json::number_unsigned_t(value))) != nullptr; }
    bool Integer(std::int64_t value) { return place(json(json::number_integer_t(value))) != nullptr; }

private:
    json* place(json&& value) {
        if (open_.empty()) {
            if (!value.is_object()) return nullptr;
            document_ = std::move(value);
            return &document_;
        }
        if (json::array_t* list = open_.back()->get_ptr<json::array_t*>()) return &list->emplace_back(std::move(value));
        *slot_ = std::move(value);
        return slot_;
    }
    bool open(json::value_t type) {
        json* container = place(json(type));
        if (container == nullptr) return false;
        open_.push_back(container);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    json& document_;
    std::vector<json*> open_;
    json* slot_ = nullptr;
};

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
    if (PlainDocumentBuilder plain(document); ScanJson(text, plain, MaxConfigNesting)) return document;
    document = json();
    try {
        DepthLimitedBuilder builder(document);
        const bool whole = json::sax_parse(text.begin(), text.end(), &builder);
        if (builder.TooDeep()) return Fail(NestingTooDeepText());
        // The builder throws every syntax error; a stop without one would be a bug of ours.
        if (!whole) return Fail("cannot read the document");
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
