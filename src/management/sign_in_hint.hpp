#pragma once
// What to tell the user when the management-server sign-in got no answer: its fatal line is the
// server contract's "request timeout: an empty response is received " whatever the cause, be it
// a certificate not trusted, a refused connection or a port that does not speak HTTP.

#include "base/error.hpp"

#include <optional>
#include <string>

namespace quenda {

// A line for standard error, "hint: ..." with the failed exchange in brackets, for a sign-in error
// that carries its cause unshown; none for one whose text already names it.
[[nodiscard]] std::optional<std::string> SignInHint(const Error& signInError);

}  // namespace quenda
