#pragma once
// Why an exchange failed, as the code of its error (Error::Code()), for callers that tell the
// user what to do about it. The error's text stays libcurl's own account.

#include <system_error>
#include <type_traits>

namespace quenda::http {

enum class ExchangeFailure {
    HostNotFound = 1,
    CannotConnect,       // no route to the host, or (from the TLS probe) refused as well
    ConnectTimeout,      // no connection, TLS handshake included, within the bound
    ServerSilent,        // connected, then next to nothing for the whole low-speed window (or, for the
                         // TLS probe, no TLS answer within its bound)
    PeerNotTrusted,      // the server's certificate failed verification
    TlsHandshakeFailed,  // no TLS session for another reason, such as plain HTTP on the port
    NotHttp,             // the answer was not HTTP, or there was none at all
    PlainHttpRedirect,   // a redirect from https to plain http, which is never followed
    BodyTooLarge,        // the decoded body grew past the cap
    ConnectionRefused,   // the host answered that nothing takes connections at that port
};

[[nodiscard]] const std::error_category& ExchangeFailureCategory();
[[nodiscard]] std::error_code make_error_code(ExchangeFailure failure);

}  // namespace quenda::http

template <>
struct std::is_error_code_enum<quenda::http::ExchangeFailure> : std::true_type {};
