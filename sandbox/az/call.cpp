#include "az/call.hpp"

#include "az/az_query.hpp"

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
    auto text = RenderOutput(selected, Get("--output"));
    if (!text) return Fail(fmt::format("argument --output/-o: invalid choice: '{}'", Get("--output")), ArgumentErrorExit);
    std::cout << *text;
    return 0;
}

int Call::Fail(const std::string& message, int code) {
    std::cerr << "ERROR: " << message << "\n";
    return code;
}

}  // namespace quenda::sandbox
