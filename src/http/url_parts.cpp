#include "http/url_parts.hpp"

#include "base/ascii_case.hpp"
#include "http/curl_handles.hpp"

#include <charconv>

namespace quenda::http {

namespace {

Result<std::string> getPart(CURLU* url, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    CURLUcode rc = Curl().url_get(url, part, &text, flags);
    if (rc != CURLUE_OK) return Fail(Curl().url_strerror(rc));
    std::string out(text);
    Curl().free(text);
    return out;
}

Result<UrlHandle> newUrl() {
    const CurlLibrary* curl = TRY(LoadCurl());
    UrlHandle url(curl->url());
    if (!url) return Fail("out of memory");
    return url;
}

}  // namespace

Result<UrlParts> ParseUrl(std::string_view text) {
    UrlHandle url = TRY(newUrl());
    // The text must be one C string: an embedded NUL would silently cut it short.
    std::string copy(text);
    if (copy.find('\0') != std::string::npos) return Fail("URL holds a NUL character");
    CURLUcode rc = Curl().url_set(url.get(), CURLUPART_URL, copy.c_str(), 0);
    if (rc != CURLUE_OK) return Fail(Curl().url_strerror(rc));
    UrlParts parts;
    parts.url = TRY(getPart(url.get(), CURLUPART_URL, 0));
    parts.scheme = AsciiLower(TRY(getPart(url.get(), CURLUPART_SCHEME, 0)));
    parts.host = TRY(getPart(url.get(), CURLUPART_HOST, 0));
    std::string port = TRY(getPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT));
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), parts.port);
    if (ec != std::errc() || end != port.data() + port.size()) return Fail("bad port number");
    return parts;
}

bool SameOrigin(const UrlParts& a, const UrlParts& b) {
    return a.scheme == b.scheme && AsciiLower(a.host) == AsciiLower(b.host) && a.port == b.port;
}

Result<std::string> ResolveReference(std::string_view base, std::string_view location) {
    UrlHandle url = TRY(newUrl());
    std::string baseCopy(base);
    std::string locationCopy(location);
    if (locationCopy.find('\0') != std::string::npos) return Fail("URL holds a NUL character");
    CURLUcode rc = Curl().url_set(url.get(), CURLUPART_URL, baseCopy.c_str(), 0);
    if (rc != CURLUE_OK) return Fail(Curl().url_strerror(rc));
    // Setting a URL on a handle that holds one resolves it as a relative reference.
    rc = Curl().url_set(url.get(), CURLUPART_URL, locationCopy.c_str(), 0);
    if (rc != CURLUE_OK) return Fail(Curl().url_strerror(rc));
    return getPart(url.get(), CURLUPART_URL, 0);
}

}  // namespace quenda::http
