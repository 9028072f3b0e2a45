#include "az/call.hpp"

#include "az/az_query.hpp"
#include "az/cli_config.hpp"
#include "base/file_text.hpp"

#include <fmt/format.h>

#include <iostream>
#include <iterator>

namespace quenda::sandbox {

namespace {

// One az process answers one call, so what it read of standard input is the process's.
std::optional<std::size_t> standardInputRead;

}  // namespace

Result<std::string> Call::Body() const {
    const std::string value = Get("--body");
    if (value == "@-") {
        std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        standardInputRead = standardInputRead.value_or(0) + text.size();
        return text;
    }
    if (value.starts_with("@")) {
        auto text = ReadFileText(value.substr(1));
        if (!text) return quenda::Fail(fmt::format("[Errno 2] No such file or directory: '{}'", value.substr(1)));
        return text;
    }
    return value;
}

std::optional<std::size_t> Call::StandardInputRead() { return standardInputRead; }

int Call::Emit(const nlohmann::json& value) {
    nlohmann::json selected = value;
    if (Has("--query")) {
        auto evaluated = EvalQuery(value, Get("--query"));
        if (!evaluated) {
            return Fail(fmt::format("argument --query: invalid jmespath_type value: '{}'", Get("--query")),
                        ArgumentErrorExit);
        }
        selected = std::move(*evaluated);
    }
    // Without --output, the administrator's configured format, as az's default for the flag is.
    const std::string format = Has("--output") ? Get("--output") : ConfiguredOutputFormat();
    auto text = RenderOutput(selected, format);
    if (!text) return Fail(fmt::format("argument --output/-o: invalid choice: '{}'", format), ArgumentErrorExit);
    std::cout << *text;
    return 0;
}

int Call::Fail(const std::string& message, int code) {
    std::cerr << "ERROR: " << message << "\n";
    return code;
}

}  // namespace quenda::sandbox
