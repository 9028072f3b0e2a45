#include "http/transfer.hpp"

#include "base/ascii_case.hpp"
#include "http/curl_handles.hpp"
#include "http/exchange_failure.hpp"
#include "http/extra_ca_certificates.hpp"
#include "http/http_token.hpp"
#include "http/stoppable_perform.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <istream>

namespace quenda::http {

namespace {

// What the callbacks share with the transfer while libcurl runs it.
struct TransferState {
    const Options* options = nullptr;
    std::istream* bodyStream = nullptr;
    Response response;
    bool inHeaderBlock = false;
    bool bodyTooLarge = false;
    bool stopped = false;
    bool bodyStreamFailed = false;
};

// A line break in a value would start a header, or a request, of somebody else's choosing.
bool isSafeValue(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* state = static_cast<TransferState*>(userdata);
    std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    auto& headers = state->response.headers;
    if (line.starts_with("HTTP/")) {
        // A new status line: what came before belonged to an interim answer (100 Continue) or
        // to a proxy's tunnel reply.
        headers.clear();
        state->inHeaderBlock = true;
    } else if (line.empty()) {
        state->inHeaderBlock = false;
    } else if (!state->inHeaderBlock) {
        // Trailers after a chunked body are not the response's headers.
    } else if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
        headers.back().second.append(" ").append(trimBlanks(line));
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(std::string(trimBlanks(line.substr(0, colon))), std::string(trimBlanks(line.substr(colon + 1))));
    }
    return length;
}

// Called with the body as decoded, a piece at a time, so the cap holds for compressed answers too.
std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* state = static_cast<TransferState*>(userdata);
    std::size_t length = size * count;
    std::size_t limit = state->options->maxBodyBytes;
    std::string& body = state->response.body;
    if (length > limit - body.size()) {
        state->bodyTooLarge = true;
        return 0;  // anything short of length makes libcurl stop with a write error
    }
    // Doubling as usual, but never past the cap: a body just under it would otherwise take twice
    // the room. Into a new string, since reserve on a grown one doubles its room at the least.
    if (body.size() + length > body.capacity()) {
        std::string grown;
        grown.reserve(std::min(limit, std::max(body.size() + length, 2 * body.capacity())));
        grown.append(body);
        body.swap(grown);
    }
    body.append(data, length);
    return length;
}

std::size_t onBodyRead(char* buffer, std::size_t size, std::size_t count, void* userdata) {
    auto* state = static_cast<TransferState*>(userdata);
    std::istream& stream = *state->bodyStream;
    stream.read(buffer, static_cast<std::streamsize>(size * count));
    if (stream.bad()) {
        state->bodyStreamFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<std::size_t>(stream.gcount());
}

int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* state = static_cast<TransferState*>(userdata);
    if (state->options->shouldStop()) {
        state->stopped = true;
        return 1;
    }
    return 0;
}

bool hasHeader(const HeaderList& headers, std::string_view lowerName) {
    return std::ranges::any_of(headers, [&](const auto& header) { return AsciiLower(header.first) == lowerName; });
}

// Whether the connection was made (TLS included) and the request began to go out.
bool requestWentOut(CURL* handle) {
    curl_off_t after = 0;
    Curl().easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &after);
    return after > 0;
}

// libcurl's text says "Couldn't connect to server" for a refusal and an unreachable host alike;
// a refusal means the host answered and nothing listens at that port, which is worth saying.
bool connectionRefused(CURL* handle) {
    long osErrno = 0;
    Curl().easy_getinfo(handle, CURLINFO_OS_ERRNO, &osErrno);
    return osErrno == ECONNREFUSED;
}

// What libcurl's code says of the failure; empty for one that no caller explains.
std::error_code failureOf(CURLcode rc, CURL* handle) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return ExchangeFailure::HostNotFound;
        case CURLE_COULDNT_CONNECT:
            return connectionRefused(handle) ? ExchangeFailure::ConnectionRefused : ExchangeFailure::CannotConnect;
        case CURLE_PEER_FAILED_VERIFICATION: return ExchangeFailure::PeerNotTrusted;
        case CURLE_SSL_CONNECT_ERROR: return ExchangeFailure::TlsHandshakeFailed;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING: return ExchangeFailure::NotHttp;
        // "Received HTTP/0.9 when not allowed"; before any connection, a scheme libcurl does not speak.
        case CURLE_UNSUPPORTED_PROTOCOL: return requestWentOut(handle) ? ExchangeFailure::NotHttp : std::error_code();
        // One code for both bounds.
        case CURLE_OPERATION_TIMEDOUT:
            return requestWentOut(handle) ? ExchangeFailure::ServerSilent : ExchangeFailure::ConnectTimeout;
        default: return {};
    }
}

}  // namespace

Error ExchangeError(const Request& request, std::string_view detail, std::error_code failure) {
    return Error::Plain(fmt::format("{} \"{}\": {}", request.method, request.url, detail), failure);
}

Result<Response> Transfer(const Request& request, const TransferSettings& settings) {
    if (!IsHttpToken(request.method)) return std::unexpected(ExchangeError(request, "invalid method"));
    HeaderSlist headerLines;
    for (const auto& [name, value] : request.headers) {
        if (!IsHttpToken(name)) return std::unexpected(ExchangeError(request, fmt::format("invalid header name \"{}\"", name)));
        if (!isSafeValue(value)) return std::unexpected(ExchangeError(request, fmt::format("invalid value for header \"{}\"", name)));
        // libcurl drops a header written "Name:"; "Name;" is its way to send an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        if (!headerLines.Append(line.c_str())) return std::unexpected(ExchangeError(request, "out of memory"));
    }
    // libcurl adds these on its own for bodies and uploads; only what the caller gave goes out.
    for (const char* name : {"accept", "content-type", "expect"}) {
        if (hasHeader(request.headers, name)) continue;
        std::string line = std::string(name) + ":";
        if (!headerLines.Append(line.c_str())) return std::unexpected(ExchangeError(request, "out of memory"));
    }

    EasyHandle handle(Curl().easy_init());
    if (!handle) return std::unexpected(ExchangeError(request, "cannot make a libcurl handle"));
    CURL* h = handle.get();
    TransferState state;
    state.options = settings.options;
    state.bodyStream = request.bodyStream;
    char errorText[CURL_ERROR_SIZE] = {};

    OptionSetter set(h);
    set(CURLOPT_ERRORBUFFER, errorText);
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    // A redirect is followed by us, and only ever to another web address, never to a file.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    const WaitBounds& waits = settings.options->waits;
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(waits.connect.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, waits.lowSpeedBytesPerSecond);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(waits.lowSpeedWindow.count()));
    // Both set explicitly, so libcurl's own reading of the environment never differs from ours.
    set(CURLOPT_PROXY, settings.proxy.c_str());
    set(CURLOPT_NOPROXY, "");
    if (settings.share != nullptr) set(CURLOPT_SHARE, settings.share);
    set(CURLOPT_HTTPHEADER, headerLines.Get());
    set(CURLOPT_HEADERFUNCTION, onHeaderLine);
    set(CURLOPT_HEADERDATA, &state);
    set(CURLOPT_WRITEFUNCTION, onBodyData);
    set(CURLOPT_WRITEDATA, &state);
    if (settings.options->acceptEncoding) set(CURLOPT_ACCEPT_ENCODING, "");
    if (settings.options->shouldStop) {
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, onProgress);
        set(CURLOPT_XFERINFODATA, &state);
    }
    if (settings.extraCa != nullptr) {
        set(CURLOPT_SSL_CTX_FUNCTION, ExtraCaCertificates::AddToContext);
        set(CURLOPT_SSL_CTX_DATA, settings.extraCa);
        // A cached store would be shared with later handles that did not ask for these certificates.
        set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }

    const std::string& method = request.method;
    if (method == "HEAD") {
        // A HEAD answer has no body whatever its length says; libcurl must not wait for one.
        set(CURLOPT_NOBODY, 1L);
    } else if (request.body) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        set(CURLOPT_POSTFIELDS, request.body->c_str());
        if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (request.bodyStream != nullptr) {
        // An upload of unknown size goes out chunked.
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_READFUNCTION, onBodyRead);
        set(CURLOPT_READDATA, &state);
        set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
        if (method != "PUT") set(CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method != "GET") {
        set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (set.Code() != CURLE_OK) {
        return std::unexpected(ExchangeError(request, fmt::format("cannot set up the request: {}", Curl().easy_strerror(set.Code()))));
    }

    if (settings.options->shouldStop && settings.options->shouldStop()) {
        return std::unexpected(ExchangeError(request, "interrupted"));
    }
    const PerformEnd performed = PerformUntilStopped(h, settings.options->stopFd);
    if (performed.stopped) return std::unexpected(ExchangeError(request, "interrupted"));
    if (const CURLcode rc = performed.code; rc != CURLE_OK) {
        if (state.stopped) return std::unexpected(ExchangeError(request, "interrupted"));
        if (state.bodyTooLarge) {
            return std::unexpected(ExchangeError(request,
                                                 fmt::format("response body larger than {} bytes", settings.options->maxBodyBytes),
                                                 ExchangeFailure::BodyTooLarge));
        }
        if (state.bodyStreamFailed) return std::unexpected(ExchangeError(request, "reading the request body failed"));
        return std::unexpected(ExchangeError(request, CurlFailureText(errorText, rc), failureOf(rc, h)));
    }
    Curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &state.response.status);
    return std::move(state.response);
}

}  // namespace quenda::http
