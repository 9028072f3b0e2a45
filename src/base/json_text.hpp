#pragma once
// JSON text as this system writes it: one escaping rule for every document and line
// (parameters files, request bodies, log lines), members in the order they are added.

#include <cstdint>
#include <string>
#include <string_view>

namespace quenda {

// The quoted JSON form of text: ", \, \n, \r, \t escaped with a backslash; other control
// characters and <, >, & as \u00xx (lower-case hex); U+2028 and U+2029 as \u2028 and \u2029;
// every byte that is not valid UTF-8 as \ufffd; everything else, "/" included, unchanged.
[[nodiscard]] std::string JsonQuote(std::string_view text);

// Builds one JSON object member by member, in call order, with no blanks between tokens.
// Maps are written by the caller in ascending byte order of keys (std::map gives that).
class JsonObjectWriter {
public:
    JsonObjectWriter& String(std::string_view key, std::string_view value);
    JsonObjectWriter& Bool(std::string_view key, bool value);
    JsonObjectWriter& Int(std::string_view key, std::int64_t value);
    // value must already be JSON text (a nested object or list written by this module).
    JsonObjectWriter& Raw(std::string_view key, std::string_view jsonText);

    [[nodiscard]] std::string Finish() const { return text_ + "}"; }

private:
    void key(std::string_view key);
    std::string text_ = "{";
};

}  // namespace quenda
