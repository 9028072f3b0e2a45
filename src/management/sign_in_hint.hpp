#pragma once
// What to tell the user when the management-server sign-in failed in the server contract's
// words, which do not say what to do: "request timeout: an empty response is received " whatever
// kept the answer away (a certificate not trusted, a refused connection, a port that does not
// speak HTTP), and "unexpected http status 401 received" for an access key the server refused.

#include "base/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quenda {

// A line for standard error (or a checklist line's advice), "hint: ...", for the server at
// address ("host:port", quoted): with the failed exchange in brackets when the answer never came.
// None for a sign-in error whose text already names its cause.
[[nodiscard]] std::optional<std::string> SignInHint(const Error& signInError, std::string_view address);

}  // namespace quenda
