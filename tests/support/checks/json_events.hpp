#pragma once
// The events of the quick JSON scanner and of nlohmann's parser, written as one line each, so
// that the two can be compared and a difference shows where it is. Shared by the scanner's
// tests and its fuzz target.

#include "base/json_scan.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenda::testing {

// The scanner's events.
struct ScanEvents {
    std::vector<std::string> events;

    bool StartObject() { return add("{"); }
    bool EndObject() { return add("}"); }
    bool StartArray() { return add("["); }
    bool EndArray() { return add("]"); }
    bool Key(std::string_view name) { return add("key " + std::string(name)); }
    bool String(std::string_view text) { return add("string " + std::string(text)); }
    bool Null() { return add("null"); }
    bool Bool(bool value) { return add(value ? "true" : "false"); }
    bool Unsigned(std::uint64_t value) { return add("unsigned " + std::to_string(value)); }
    bool Integer(std::int64_t value) { return add("integer " + std::to_string(value)); }

    bool add(std::string event) {
        events.push_back(std::move(event));
        return true;
    }
};

// nlohmann's events, in the same words.
struct GeneralEvents : nlohmann::json_sax<nlohmann::json> {
    ScanEvents out;
    bool null() override { return out.Null(); }
    bool boolean(bool value) override { return out.Bool(value); }
    bool number_integer(number_integer_t value) override { return out.Integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return out.Unsigned(value); }
    bool number_float(number_float_t, const string_t& text) override { return out.add("float " + text); }
    bool string(string_t& text) override { return out.String(text); }
    bool binary(binary_t&) override { return out.add("binary"); }
    bool start_object(std::size_t) override { return out.StartObject(); }
    bool key(string_t& name) override { return out.Key(name); }
    bool end_object() override { return out.EndObject(); }
    bool start_array(std::size_t) override { return out.StartArray(); }
    bool end_array() override { return out.EndArray(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace quenda::testing
