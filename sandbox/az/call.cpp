#include "az/call.hpp"

#include "az/az_query.hpp"
#include "az/cli_config.hpp"

#include <fmt/format.h>

#include <iostream>

namespace quenda::sandbox {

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
