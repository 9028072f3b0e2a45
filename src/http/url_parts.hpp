#pragma once
// URLs read by libcurl's own parser, so what is checked here is exactly what libcurl will send.

#include "base/error.hpp"

#include <string>
#include <string_view>

namespace quenda::http {

struct UrlParts {
    std::string url;     // normalised by libcurl
    std::string scheme;  // lower case
    std::string host;    // as libcurl keeps it: IPv6 literals in brackets
    long port = 0;       // the effective port: given, or the scheme's default
};

// Plain errors carry libcurl's reason only: callers put the method and URL in front.
// A URL without a scheme is refused rather than guessed.
[[nodiscard]] Result<UrlParts> ParseUrl(std::string_view url);

// Whether url is well-formed before anything is sent: no control character, every "%" starting an
// escape of two hexadecimal digits (libcurl passes a bad one on as written), and libcurl's parser
// taking the rest. Looser than ParseUrl on the scheme: any scheme passes, so one the HTTP layer
// does not speak fails only when sent, and a URL without one is read as if it were http.
// Plain errors, each naming the first fault.
[[nodiscard]] Result<> CheckUrl(std::string_view url);

// The scheme in front of the first ":" as written (a letter, then letters, digits, "+", "-" or
// "."); empty when url does not start with one.
[[nodiscard]] std::string_view SchemeOf(std::string_view url);

// Whether the HTTP layer speaks scheme, given in lower case: http and https, the only protocols
// a transfer allows.
[[nodiscard]] bool IsWebScheme(std::string_view scheme);

// Whether two URLs are one origin: the same scheme, host (letter case aside) and effective port.
// What a browser, and curl since 7.83, compare before sending credentials on.
[[nodiscard]] bool SameOrigin(const UrlParts& a, const UrlParts& b);

// location read against base, as a browser would follow it.
[[nodiscard]] Result<std::string> ResolveReference(std::string_view base, std::string_view location);

}  // namespace quenda::http
