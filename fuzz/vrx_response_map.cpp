// The client library's decoding of list answers.

#include "fuzz_target.hpp"

#include "vrx/response_map.hpp"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = quenda::fuzz::AsText(data, size);
    auto map = quenda::vrx::ResponseToMap(body);
    // The stream form must agree with the text form.
    std::istringstream stream{std::string(body)};
    auto fromStream = quenda::vrx::ResponseToMap(stream);
    quenda::fuzz::Require(map.has_value() == fromStream.has_value(), "both forms agree on success");
    if (map) quenda::fuzz::Require(*map == *fromStream, "both forms give the same map");
    return 0;
}
