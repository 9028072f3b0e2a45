#include "vrx/request.hpp"

#include "base/ascii_case.hpp"
#include "http/curl_library.hpp"
#include "vrx/client.hpp"

#include <memory>

namespace quenda::vrx {

namespace {

bool isTokenChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The scheme in front of "://" or ":", or empty when the text does not start with one.
std::string_view schemeOf(std::string_view url) {
    if (url.empty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) return {};
    for (size_t i = 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == ':') return url.substr(0, i);
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '-' || c == '.';
        if (!ok) return {};
    }
    return {};
}

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { http::Curl().url_cleanup(handle); }
};

bool wellFormedUrl(const std::string& url) {
    // An empty address builds; sending it fails for want of a scheme.
    if (url.empty()) return true;
    for (size_t i = 0; i < url.size(); ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7f) return false;
        // libcurl's parser lets a bad escape through; the server would see it as written.
        if (c == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2]))) return false;
    }
    // Without libcurl no address can be checked; the request then cannot be built.
    auto curl = http::LoadCurl();
    if (!curl) return false;
    std::unique_ptr<CURLU, CurlUrlDeleter> handle((*curl)->url());
    if (!handle) return false;
    // Any scheme parses here; one the HTTP layer cannot speak fails when sent. Without a scheme
    // the rest is still checked, as if it were http.
    unsigned int flags = CURLU_NON_SUPPORT_SCHEME;
    if (schemeOf(url).empty()) flags |= CURLU_DEFAULT_SCHEME;
    return (*curl)->url_set(handle.get(), CURLUPART_URL, url.c_str(), flags) == CURLUE_OK;
}

bool methodDefinesBody(std::string_view method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

}  // namespace

Error NoResponseError() { return Error::Plain("the exchange ended without a response"); }

bool IsHttpToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isTokenChar(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

std::string CanonicalHeaderName(std::string_view name) {
    if (!IsHttpToken(name)) return std::string(name);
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
    if (!IsHttpToken(method) || !wellFormedUrl(Url)) return Fail("failed in generating a http request");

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
    std::string scheme = AsciiLower(schemeOf(RequestObj->url));
    if (scheme.empty() || RequestObj->url.compare(scheme.size(), 3, "://") != 0) {
        exchange.error = Error::Plain("the request address has no scheme");
        return exchange;
    }
    if (scheme != "http" && scheme != "https") {
        exchange.error = Error::Plain("unsupported scheme \"" + scheme + "\" in the request address");
        return exchange;
    }
    return ClientInstance()->Send(*RequestObj);
}

}  // namespace quenda::vrx
