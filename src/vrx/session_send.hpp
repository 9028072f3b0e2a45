#pragma once
// How every operation of the session sends its request: built from a few fields and sent once
// through the process-wide client, so that each operation only says what it sends and reads
// what came back, and none can take the cookie or a body over plain http under https. The
// library's own; programs use the operations of Vrx.

#include "base/error.hpp"
#include "http/http_client.hpp"
#include "vrx/request.hpp"

#include <map>
#include <optional>
#include <string>

namespace quenda::vrx {

struct Vrx;

struct SessionRequest {
    std::string method;
    std::string url;
    std::optional<BodySource> body = std::nullopt;
    std::map<std::string, std::string> headers = {};  // besides the cookie
    // Sent in a "Cookie" header, empty or not; none before the sign-in has given one.
    std::optional<std::string> cookie = std::nullopt;
};

// The exchange, or the error of a request that could not be built or that session refuses to
// send (Vrx::SendsInClear, with the code VrxFailure::PlainHttpRefused); nothing is sent then.
[[nodiscard]] Result<http::Exchange> sendRequest(const Vrx& session, SessionRequest request);

// The response of what sendRequest gave: the build's error, else as ResponseOf reads the exchange.
[[nodiscard]] Result<http::Response> answerOf(Result<http::Exchange> sent);

// The exchange of what sendRequest gave, the build's error standing as its error.
[[nodiscard]] http::Exchange exchangeOf(Result<http::Exchange> sent);

// An exchange that never took place, for the error that kept it from being sent.
[[nodiscard]] http::Exchange failedExchange(Error error);

}  // namespace quenda::vrx
