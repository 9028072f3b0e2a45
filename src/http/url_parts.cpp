#include "http/url_parts.hpp"

#include "base/ascii_case.hpp"
#include "base/ascii_chars.hpp"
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

Result<> checkNul(std::string_view text) {
    // The text must be one C string: an embedded NUL would silently cut it short.
    if (text.find('\0') != std::string_view::npos) return Fail("URL holds a NUL character");
    return {};
}

// libcurl's reading of text, with its parser's flags: the one place a URL is taken apart.
Result<UrlHandle> readUrl(std::string_view text, unsigned flags) {
    UrlHandle url = TRY(newUrl());
    TRY(checkNul(text));
    const std::string copy(text);
    CURLUcode rc = Curl().url_set(url.get(), CURLUPART_URL, copy.c_str(), flags);
    if (rc != CURLUE_OK) return Fail(Curl().url_strerror(rc));
    return url;
}

// The bytes libcurl would let through that no server should see as written.
Result<> checkBytes(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return Fail("URL holds a control character");
        if (c == '%' && !ReadHexDigits(text, i + 1, 2)) return Fail("URL holds a \"%\" that starts no escape");
    }
    return {};
}

}  // namespace

Result<UrlParts> ParseUrl(std::string_view text) {
    UrlHandle url = TRY(readUrl(text, 0));
    UrlParts parts;
    parts.url = TRY(getPart(url.get(), CURLUPART_URL, 0));
    parts.scheme = AsciiLower(TRY(getPart(url.get(), CURLUPART_SCHEME, 0)));
    parts.host = TRY(getPart(url.get(), CURLUPART_HOST, 0));
    std::string port = TRY(getPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT));
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), parts.port);
    if (ec != std::errc() || end != port.data() + port.size()) return Fail("bad port number");
    return parts;
}

Result<> CheckUrl(std::string_view text) {
    TRY(checkBytes(text));
    // Text that starts with a scheme is read with it, as sending reads it: under a default scheme
    // libcurl would take "localhost:8080/x" for a host and a port.
    unsigned flags = CURLU_NON_SUPPORT_SCHEME;
    if (SchemeOf(text).empty()) flags |= CURLU_DEFAULT_SCHEME;
    TRY(readUrl(text, flags));
    return {};
}

std::string_view SchemeOf(std::string_view url) {
    if (url.empty() || !IsAsciiLetter(url[0])) return {};
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return url.substr(0, i);
        if (!IsAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return {};
}

bool IsWebScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool SameOrigin(const UrlParts& a, const UrlParts& b) {
    return a.scheme == b.scheme && AsciiLower(a.host) == AsciiLower(b.host) && a.port == b.port;
}

Result<std::string> ResolveReference(std::string_view base, std::string_view location) {
    TRY(checkNul(location));
    UrlHandle url = TRY(readUrl(base, 0));
    // Setting a URL on a handle that holds one resolves it as a relative reference.
    const std::string locationCopy(location);
    CURLUcode rc = Curl().url_set(url.get(), CURLUPART_URL, locationCopy.c_str(), 0);
    if (rc != CURLUE_OK) return Fail(Curl().url_strerror(rc));
    return getPart(url.get(), CURLUPART_URL, 0);
}

}  // namespace quenda::http
