#pragma once
// One request and its one response on an easy handle of its own; redirects are not followed
// here but handed back like any other response.

#include "base/error.hpp"
#include "http/http_client.hpp"

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <system_error>

namespace quenda::http {

class ExtraCaCertificates;

struct TransferSettings {
    const Options* options = nullptr;
    CURLSH* share = nullptr;                      // connections and DNS kept between transfers; may be null
    const ExtraCaCertificates* extraCa = nullptr;  // may be null
    std::string proxy;                            // empty: a direct connection
};

// The text of every failed exchange: `METHOD "url": detail`; failure, an ExchangeFailure when
// one applies, becomes the error's code.
[[nodiscard]] Error ExchangeError(const Request& request, std::string_view detail, std::error_code failure = {});

// request.url must already be a URL that ParseUrl accepted.
[[nodiscard]] Result<Response> Transfer(const Request& request, const TransferSettings& settings);

}  // namespace quenda::http
