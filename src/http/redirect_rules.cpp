#include "http/redirect_rules.hpp"

#include "base/ascii_case.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace quenda::http {

namespace {

void dropHeaders(HeaderList& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [&](const auto& header) {
        std::string name = AsciiLower(header.first);
        return std::ranges::any_of(names, [&](std::string_view n) { return name == n; });
    });
}

}  // namespace

bool IsFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<Request> RedirectedRequest(const Request& current, long status, std::string nextUrl, bool sameOrigin) {
    Request next = current;
    next.url = std::move(nextUrl);
    bool keepBody = status == 307 || status == 308;
    if (keepBody) {
        if (current.bodyStream != nullptr && !current.body) return std::nullopt;
    } else {
        if (next.method != "HEAD") next.method = "GET";
        bool hadBody = next.body.has_value() || next.bodyStream != nullptr;
        next.body.reset();
        next.bodyStream = nullptr;
        // Framing and type of a body that is no longer sent would describe nothing, and a
        // stale Content-Length would leave the server waiting.
        if (hadBody) dropHeaders(next.headers, {"content-length", "content-type", "transfer-encoding"});
    }
    if (!sameOrigin) dropHeaders(next.headers, {"authorization", "cookie", "cookie2", "www-authenticate"});
    return next;
}

}  // namespace quenda::http
