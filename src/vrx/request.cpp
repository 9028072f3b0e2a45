#include "vrx/request.hpp"

#include "base/ascii_case.hpp"
#include "http/http_token.hpp"
#include "http/url_parts.hpp"
#include "vrx/client.hpp"

#include <memory>

namespace quenda::vrx {

namespace {

bool methodDefinesBody(std::string_view method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

}  // namespace

Error NoResponseError() { return Error::Plain("the exchange ended without a response"); }

Result<http::Response> ResponseOf(http::Exchange exchange) {
    if (exchange.error) return Fail(std::move(*exchange.error));
    if (!exchange.response) return Fail(NoResponseError());
    return std::move(*exchange.response);
}

std::string CanonicalHeaderName(std::string_view name) {
    if (!http::IsHttpToken(name)) return std::string(name);
    std::string out(name);
    bool upper = true;
    for (auto& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        upper = c == '-';
    }
    return out;
}

VrxRequest& VrxRequest::AddHeader(std::string key, std::string value) {
    if (!Headers) Headers.emplace();
    (*Headers)[std::move(key)] = std::move(value);
    return *this;
}

VrxRequest& VrxRequest::AddHeaders(const std::map<std::string, std::string>& headers) {
    if (!Headers) Headers.emplace();
    for (const auto& [key, value] : headers) (*Headers)[key] = value;
    return *this;
}

VrxRequest& VrxRequest::Method(std::string_view name) {
    MethodName = AsciiUpper(name);
    return *this;
}

VrxRequest& VrxRequest::Body(BodySource body) {
    BodyData = std::move(body);
    return *this;
}

Result<> VrxRequest::GenerateRequest() {
    std::string method = MethodName.empty() ? std::string("GET") : MethodName;
    // An empty address builds; sending it fails for want of a scheme.
    if (!http::IsHttpToken(method) || (!Url.empty() && !http::CheckUrl(Url))) {
        return Fail("failed in generating a http request");
    }

    http::Request request;
    request.method = method;
    request.url = Url;
    std::shared_ptr<std::istream> stream;
    if (BodyData) {
        if (const auto* text = std::get_if<std::string>(&*BodyData)) {
            if (!text->empty() || methodDefinesBody(method)) request.body = *text;
        } else {
            stream = std::get<std::shared_ptr<std::istream>>(*BodyData);
            if (stream) {
                request.bodyStream = stream.get();
            } else if (methodDefinesBody(method)) {
                request.body = std::string();
            }
        }
    } else if (methodDefinesBody(method)) {
        request.body = std::string();
    }

    if (Headers) {
        // Names that fold to the same canonical form keep one value, the last in map order.
        std::map<std::string, std::string> canonical;
        for (const auto& [key, value] : *Headers) canonical[CanonicalHeaderName(key)] = value;
        for (auto& [key, value] : canonical) request.headers.emplace_back(key, value);
    }
    RequestObj = std::move(request);
    preparedStream_ = std::move(stream);
    return {};
}

http::Exchange VrxRequest::Run() const {
    http::Exchange exchange;
    if (!RequestObj) {
        exchange.error = Error::Plain("the request was not prepared before sending");
        return exchange;
    }
    // libcurl would guess a scheme for an address without one, and could speak protocols other
    // than HTTP; neither may leave this process.
    std::string scheme = AsciiLower(http::SchemeOf(RequestObj->url));
    if (scheme.empty() || RequestObj->url.compare(scheme.size(), 3, "://") != 0) {
        exchange.error = Error::Plain("the request address has no scheme");
        return exchange;
    }
    if (!http::IsWebScheme(scheme)) {
        exchange.error = Error::Plain("unsupported scheme \"" + scheme + "\" in the request address");
        return exchange;
    }
    return ClientInstance()->Send(*RequestObj);
}

}  // namespace quenda::vrx
