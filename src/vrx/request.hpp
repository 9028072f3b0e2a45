#pragma once
// One HTTP exchange with the management server: a record that the caller fills, prepares with
// GenerateRequest and sends once with Run through the process-wide client.

#include "base/error.hpp"
#include "http/http_client.hpp"

#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quenda::vrx {

// A request body. Text held in memory goes out with its length (Content-Length); a stream is read
// to its end while sending and goes out chunked, its length unknown beforehand. The stream is
// shared so that it outlives every copy of the request that may still send it.
using BodySource = std::variant<std::string, std::shared_ptr<std::istream>>;

// Owns its fields, the prepared request and a share of the body stream; the caller owns the record.
// It belongs to the thread that built it and is sent once.
struct VrxRequest {
    std::string MethodName;  // empty: GET
    std::string Url;         // used exactly as written
    std::optional<BodySource> BodyData;
    std::optional<std::map<std::string, std::string>> Headers;
    std::optional<http::Request> RequestObj;  // set by GenerateRequest

    VrxRequest& AddHeader(std::string key, std::string value);
    VrxRequest& AddHeaders(const std::map<std::string, std::string>& headers);
    VrxRequest& Method(std::string_view name);  // upper-cased
    VrxRequest& Body(BodySource body);

    // Builds RequestObj from the fields. On a method that is not an HTTP token or a URL that is
    // not well-formed it fails with the plain "failed in generating a http request" and leaves
    // RequestObj as it was.
    [[nodiscard]] Result<> GenerateRequest();

    // Sends RequestObj through the process-wide client and hands back what the exchange gave:
    // a response, an error, or both when the redirect limit was hit. The status is not examined.
    [[nodiscard]] http::Exchange Run() const;

private:
    // The stream RequestObj reads from, kept alive as long as the prepared request.
    std::shared_ptr<std::istream> preparedStream_;
};

// For an exchange that the HTTP layer ended with neither a response nor an error.
[[nodiscard]] Error NoResponseError();

// The exchange's response, or why there is none: its error first (also when a response came with
// it, as when the redirect limit was hit), else NoResponseError.
[[nodiscard]] Result<http::Response> ResponseOf(http::Exchange exchange);

// The header name as sent: the first letter and every letter after a hyphen in upper case, the
// others in lower case; a name holding a character not allowed in a header name stays unchanged.
[[nodiscard]] std::string CanonicalHeaderName(std::string_view name);

}  // namespace quenda::vrx
