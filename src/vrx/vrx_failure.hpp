#pragma once
// What went wrong in the client library, as the code of its error (Error::Code()), so that callers
// act on the failure without comparing the texts, which are the server contract's words.

#include "base/error.hpp"

#include <system_error>
#include <type_traits>

namespace quenda::vrx {

enum class VrxFailure {
    NotFound = 1,      // a list the server answered holds no element of the name looked for
    PlainHttpRefused,  // an https session kept a request from going out over plain http
    KeyRefused,        // the server answered the sign-in with 401: it does not take the access key
};

[[nodiscard]] const std::error_category& VrxFailureCategory();
[[nodiscard]] std::error_code make_error_code(VrxFailure failure);

// Whether error is the library's "no such element" failure; answered from its code alone, so an
// error that only reads the same is not one.
[[nodiscard]] bool IsNotFound(const Error& error);

}  // namespace quenda::vrx

template <>
struct std::is_error_code_enum<quenda::vrx::VrxFailure> : std::true_type {};
