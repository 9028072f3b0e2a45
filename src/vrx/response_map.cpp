#include "vrx/response_map.hpp"

#include "vrx/json_rules.hpp"

#include "base/json_scan.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <iterator>
#include <optional>
#include <sstream>

namespace quenda::vrx {

namespace {

using nlohmann::json;

Error shapeError(std::string_view where, std::string_view type, std::string_view want) {
    return Error::Plain(fmt::format("cannot decode the list answer: {} is {}, expected {}", where, type, want));
}

// The common case, read by the quick scanner: a well-formed answer of the expected shape, an
// object whose members are lists (or null) of objects (or null) of strings (or null). Whatever
// else it meets, it declines, and the answer is read again by ListMapBuilder below, which
// gives the same map for such an answer and the errors for any other.
class PlainListMapBuilder {
public:
    bool StartObject() {
        if (level_ == Level::Answer) {
            level_ = Level::Members;
            return true;
        }
        if (level_ != Level::Elements) return false;
        element_ = &list_->emplace_back();
        level_ = Level::Fields;
        return true;
    }
    bool EndObject() {
        level_ = level_ == Level::Fields ? Level::Elements : Level::Done;
        return true;
    }
    bool StartArray() {
        if (level_ != Level::Members) return false;
        level_ = Level::Elements;
        return true;
    }
    bool EndArray() {
        level_ = Level::Members;
        return true;
    }
    bool Key(std::string_view name) {
        if (level_ == Level::Fields) {
            field_ = name;  // lasts until the next name, so past its value
        } else {
            // A later member of the same name replaces the earlier one.
            list_ = &map_[std::string(name)];
            list_->clear();
        }
        return true;
    }
    bool String(std::string_view text) {
        if (level_ != Level::Fields) return false;
        auto [at, added] = element_->try_emplace(std::string(field_), text);
        if (!added) at->second.assign(text);
        return true;
    }
    bool Null() {
        switch (level_) {
            case Level::Members: return true;  // an empty list
            case Level::Elements: list_->emplace_back(); return true;
            case Level::Fields: element_->insert_or_assign(std::string(field_), std::string()); return true;
            default: return false;
        }
    }
    bool Bool(bool) { return false; }
    bool Unsigned(std::uint64_t) { return false; }
    bool Integer(std::int64_t) { return false; }

    [[nodiscard]] ListMap Take() { return std::move(map_); }

private:
    enum class Level { Answer, Members, Elements, Fields, Done };
    Level level_ = Level::Answer;
    ListMap map_;
    std::vector<StringMap>* list_ = nullptr;
    StringMap* element_ = nullptr;
    std::string_view field_;
};

// Decodes a list answer as the parser reads it, straight into the map: no document is built.
//
// The answer is what decoding the whole document would give. So a syntax error anywhere wins
// over a shape error, and of several shape errors the one reported is the one a check of the
// finished document meets first: members in ascending byte order of their names (as a parsed
// object keeps them), the elements of a list in order, the members of an element by name. A
// name given twice counts once, with its later value. Shape errors are therefore kept per
// member (and per member of the element being read) until the end.
class ListMapBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return value(Kind::Null, nullptr); }
    bool boolean(bool) { return value(Kind::Other, "a boolean"); }
    bool number_integer(number_integer_t) { return value(Kind::Other, "a number"); }
    bool number_unsigned(number_unsigned_t) { return value(Kind::Other, "a number"); }
    bool number_float(number_float_t, const string_t&) { return value(Kind::Other, "a number"); }
    bool string(string_t& text) { return value(Kind::String, "a string", &text); }
    bool binary(binary_t&) { return value(Kind::Other, "binary data"); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        if (skipping_ > 0) return true;
        if (level_ == Level::Members) {
            // A later member of the same name replaces the earlier one, errors included.
            list_ = &map_[name];
            list_->clear();
            memberErrors_.erase(name);
            member_ = std::move(name);
        } else if (level_ == Level::Fields) {
            fieldErrors_.erase(name);
            field_ = std::move(name);
        }
        return true;
    }

    // Syntax errors, and the parser's other refusals (a number too large for a double).
    bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& error) {
        if (dynamic_cast<const json::parse_error*>(&error) != nullptr) {
            syntaxErrorAt_ = byte;
        } else {
            fatal_ = Error::Plain(fmt::format("the answer cannot be read as JSON (error {})", error.id));
        }
        return false;
    }

    // After a whole parse: the map, or the first shape error.
    [[nodiscard]] Result<ListMap> Finish() {
        if (topError_) return Fail(std::move(*topError_));
        if (!memberErrors_.empty()) return Fail(std::move(memberErrors_.begin()->second));
        return std::move(map_);
    }
    [[nodiscard]] std::optional<std::size_t> SyntaxErrorAt() const { return syntaxErrorAt_; }
    [[nodiscard]] std::optional<Error> Fatal() const { return fatal_; }

private:
    enum class Kind { Null, String, Other };
    // Where the parser is: before the answer, among its members, in a member's list, among the
    // fields of an element, or done with the answer.
    enum class Level { Answer, Members, Elements, Fields, Done };

    bool value(Kind kind, const char* type, string_t* text = nullptr) {
        if (skipping_ > 0) return true;
        switch (level_) {
            case Level::Answer:
                if (kind != Kind::Null) topError_ = shapeError("the answer", type, "an object");
                level_ = Level::Done;
                break;
            case Level::Members:
                if (kind != Kind::Null) {
                    memberErrors_.insert_or_assign(member_,
                                                   shapeError(fmt::format("member \"{}\"", member_), type, "a list"));
                }
                break;
            case Level::Elements:
                list_->emplace_back();
                if (kind != Kind::Null) elementError(shapeError(elementWhere(), type, "an object"));
                break;
            case Level::Fields:
                if (kind == Kind::Other) {
                    fieldError(type);
                } else if (kind == Kind::String) {
                    list_->back().insert_or_assign(field_, std::move(*text));
                } else {
                    list_->back().insert_or_assign(field_, std::string());
                }
                break;
            case Level::Done:
                break;
        }
        return true;
    }

    bool open(bool object) {
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        const char* type = object ? "an object" : "a list";
        switch (level_) {
            case Level::Answer:
                if (object) {
                    level_ = Level::Members;
                } else {
                    topError_ = shapeError("the answer", type, "an object");
                    level_ = Level::Done;
                    skipping_ = 1;
                }
                break;
            case Level::Members:
                if (object) {
                    memberErrors_.insert_or_assign(member_,
                                                   shapeError(fmt::format("member \"{}\"", member_), type, "a list"));
                    skipping_ = 1;
                } else {
                    level_ = Level::Elements;
                }
                break;
            case Level::Elements:
                list_->emplace_back();
                if (object) {
                    level_ = Level::Fields;
                    fieldErrors_.clear();
                } else {
                    elementError(shapeError(elementWhere(), type, "an object"));
                    skipping_ = 1;
                }
                break;
            case Level::Fields:
                fieldError(type);
                skipping_ = 1;
                break;
            case Level::Done:
                skipping_ = 1;
                break;
        }
        return true;
    }

    bool close() {
        if (skipping_ > 0) {
            --skipping_;
            return true;
        }
        switch (level_) {
            case Level::Members: level_ = Level::Done; break;
            case Level::Elements: level_ = Level::Members; break;
            case Level::Fields:
                // The element's first field in name order that is no string stands for it.
                if (!fieldErrors_.empty()) elementError(std::move(fieldErrors_.begin()->second));
                level_ = Level::Elements;
                break;
            default: break;
        }
        return true;
    }

    std::string elementWhere() const { return fmt::format("an element of \"{}\"", member_); }

    void fieldError(const char* type) {
        fieldErrors_.insert_or_assign(
            field_, shapeError(fmt::format("member \"{}\" of an element of \"{}\"", field_, member_), type, "a string"));
    }

    // The first faulty element of a list stands for the list.
    void elementError(Error error) { memberErrors_.try_emplace(member_, std::move(error)); }

    ListMap map_;
    Level level_ = Level::Answer;
    int skipping_ = 0;  // containers open inside a value that is already an error
    std::string member_;
    std::vector<StringMap>* list_ = nullptr;
    std::string field_;
    std::optional<Error> topError_;
    std::map<std::string, Error> memberErrors_;
    std::map<std::string, Error> fieldErrors_;
    std::optional<std::size_t> syntaxErrorAt_;
    std::optional<Error> fatal_;
};

}  // namespace

Result<ListMap> ResponseToMap(std::string_view body) {
    // The shape accepted quickly nests three deep, well within the limit checked below.
    if (PlainListMapBuilder plain; ScanJson(body, plain, 3)) return plain.Take();
    TRY(CheckJsonNesting(body));
    ListMapBuilder builder;
    json::sax_parse(body.begin(), body.end(), &builder);
    if (auto at = builder.SyntaxErrorAt()) {
        if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            return Fail("the answer is empty where JSON was expected");
        }
        return Fail(fmt::format("the answer is not well-formed JSON (at byte {})", *at));
    }
    if (auto fatal = builder.Fatal()) return Fail(std::move(*fatal));
    return builder.Finish();
}

Result<ListMap> ResponseToMap(std::istream& body) {
    std::string text((std::istreambuf_iterator<char>(body)), std::istreambuf_iterator<char>());
    if (body.bad()) return Fail("failed in reading the answer");
    return ResponseToMap(std::string_view(text));
}

}  // namespace quenda::vrx
