#pragma once
// What the next request looks like when a response sends the client elsewhere.

#include "http/http_client.hpp"

#include <optional>
#include <string>

namespace quenda::http {

// 301, 302, 303, 307 and 308: the statuses that are followed when they name a Location.
[[nodiscard]] bool IsFollowedRedirect(long status);

// The request to send to nextUrl after current was answered with a followed redirect status,
// or none when it cannot be repeated (a streamed body already spent on a 307 or 308).
// 301, 302 and 303 go on as GET without a body (HEAD stays HEAD); 307 and 308 keep method and
// body. Credentials and cookies stay behind when the origin (scheme, host, port) changes.
[[nodiscard]] std::optional<Request> RedirectedRequest(const Request& current, long status, std::string nextUrl,
                                                       bool sameOrigin);

}  // namespace quenda::http
