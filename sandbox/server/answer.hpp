#pragma once
// What the sandbox's server sends back for one request, scripted by a test or made by a
// simulation (the management server's or the Graph stand-in's).

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace quenda::sandbox {

struct Answer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // When shorter than the body: the answer declares the whole body's length, sends this many
    // bytes of it and closes the connection, as a server that dies mid-answer does.
    std::size_t dropAfter = std::string::npos;
};

[[nodiscard]] inline Answer JsonAnswer(int status, const nlohmann::json& body,
                                       std::vector<std::pair<std::string, std::string>> headers = {}) {
    return Answer{status, body.dump(), std::move(headers)};
}

}  // namespace quenda::sandbox
