#include "config/formats/ini_format.hpp"

#include <fmt/format.h>
#include <ini.h>

#include <mutex>
#include <string>

namespace quenda {

namespace {

using nlohmann::json;

// Debian's inih keeps its options in process-wide variables. Out of the box a line is cut
// after 200 bytes, which would split a base64 certificate, so lines may grow on the heap up
// to this size; it stays far enough below INT_MAX that inih's doubling cannot overflow.
constexpr int MaxIniLine = 1 << 28;

void configureInih() {
    static std::once_flag once;
    std::call_once(once, [] {
        ini_use_stack = false;
        ini_allow_realloc = true;
        ini_max_line = MaxIniLine;
        // A repeated name would be indistinguishable from a continuation line: a later entry wins.
        ini_allow_multiline = false;
        ini_stop_on_first_error = true;
    });
}

std::string unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front() &&
        value.substr(1, value.size() - 2).find(value.front()) == std::string_view::npos) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

int onEntry(void* user, const char* section, const char* name, const char* value) {
    if (section == nullptr || *section == '\0' || name == nullptr) return 1;
    try {
        auto& document = *static_cast<json*>(user);
        document[section][name] = unquote(value == nullptr ? "" : value);
        return 1;
    } catch (...) {
        return 0;  // no exception may cross inih's C frames; the line is reported as bad
    }
}

}  // namespace

Result<json> ParseIniConfig(std::string_view text) {
    configureInih();
    if (text.size() >= static_cast<std::size_t>(MaxIniLine) - 3) return Fail("too large for an INI file");
    const std::string terminated(text);
    json document = json::object();
    const int result = ini_parse_string(terminated.c_str(), onEntry, &document);
    if (result > 0) return Fail(fmt::format("line {}: expected [section], name = value or a comment", result));
    if (result == -2) return Fail("out of memory");
    if (result < 0) return Fail("could not be read");
    return document;
}

}  // namespace quenda
