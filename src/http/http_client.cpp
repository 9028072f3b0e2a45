#include "http/http_client.hpp"

#include "base/ascii_case.hpp"
#include "http/curl_handles.hpp"
#include "http/exchange_failure.hpp"
#include "http/extra_ca_certificates.hpp"
#include "http/proxy_choice.hpp"
#include "http/redirect_rules.hpp"
#include "http/transfer.hpp"
#include "http/url_parts.hpp"

#include <fmt/format.h>

#include <array>
#include <mutex>

namespace quenda::http {

std::optional<std::string> Response::Header(std::string_view name) const {
    std::string wanted = AsciiLower(name);
    for (const auto& [key, value] : headers) {
        if (AsciiLower(key) == wanted) return value;
    }
    return std::nullopt;
}

std::vector<std::string> Response::HeaderValues(std::string_view name) const {
    std::string wanted = AsciiLower(name);
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (AsciiLower(key) == wanted) values.push_back(value);
    }
    return values;
}

namespace {

Exchange failed(Error error) { return {std::nullopt, std::move(error)}; }

// Sends request and follows its redirects as the options allow.
Exchange exchange(const Request& request, const Options& options, CURLSH* share) {
    Request current = request;
    if (current.method.empty()) current.method = "GET";
    if (auto curl = LoadCurl(); !curl) return failed(ExchangeError(current, curl.error().Text()));

    std::optional<ExtraCaCertificates> extraCa;
    if (!options.extraCaFile.empty()) {
        auto loaded = ExtraCaCertificates::Load(options.extraCaFile);
        if (!loaded) return failed(ExchangeError(current, loaded.error().Text()));
        extraCa = std::move(*loaded);
    }
    // Read once per exchange, so every hop of one exchange goes the same way.
    ProxyEnvironment proxyEnvironment = ReadProxyEnvironment();

    auto url = ParseUrl(current.url);
    if (!url) return failed(ExchangeError(current, url.error().Text()));
    for (int redirects = 0;;) {
        TransferSettings settings{
            .options = &options,
            .share = share,
            .extraCa = extraCa ? &*extraCa : nullptr,
            .proxy = ChooseProxy(proxyEnvironment, url->scheme, url->host, url->port),
        };
        auto response = Transfer(current, settings);
        if (!response) return failed(std::move(response).error());

        std::optional<std::string> location = response->Header("Location");
        if (options.maxRedirects <= 0 || !IsFollowedRedirect(response->status) || !location) {
            return {std::move(*response), std::nullopt};
        }
        auto nextUrl = ResolveReference(url->url, *location);
        if (!nextUrl) {
            return failed(ExchangeError(current, fmt::format("bad redirect location \"{}\": {}", *location, nextUrl.error().Text())));
        }
        auto next = ParseUrl(*nextUrl);
        if (!next) {
            return failed(ExchangeError(current, fmt::format("bad redirect location \"{}\": {}", *location, next.error().Text())));
        }
        // The cookie, the credentials and a 307's body would go on in clear text.
        if (url->scheme == "https" && next->scheme == "http") {
            return failed(ExchangeError(
                current, fmt::format("refused to follow a redirect from https to plain http (\"{}\")", next->url),
                ExchangeFailure::PlainHttpRedirect));
        }
        // Once left behind, secrets stay behind: they reach only the origin they were first sent to.
        std::optional<Request> nextRequest =
            RedirectedRequest(current, response->status, next->url, SameOrigin(*url, *next));
        // A streamed body is spent: the redirect itself is the answer.
        if (!nextRequest) return {std::move(*response), std::nullopt};
        if (++redirects >= options.maxRedirects) {
            response->body.clear();
            auto error = ExchangeError(*nextRequest, fmt::format("stopped after {} redirects", options.maxRedirects));
            return {std::move(*response), std::move(error)};
        }
        current = std::move(*nextRequest);
        url = std::move(next);
    }
}

}  // namespace

// The connection and DNS caches that the client's exchanges share, with one lock per kind of
// data that libcurl asks to lock. The share is cleaned up only after every exchange has
// released its easy handle, which Send guarantees by not returning before.
struct Client::Shared {
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    ShareHandle share;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Shared*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Shared*>(self)->locks[data].unlock(); }
};

Client::Client(Options options) : options_(std::move(options)), shared_(std::make_unique<Shared>()) {
    // Without libcurl there is no share; each exchange then reports why libcurl is missing.
    auto curl = LoadCurl();
    if (!curl) return;
    const CurlLibrary& l = **curl;
    shared_->share.reset(l.share_init());
    if (CURLSH* share = shared_->share.get()) {
        l.share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        l.share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        l.share_setopt(share, CURLSHOPT_USERDATA, shared_.get());
        l.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        l.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
}

Client::~Client() = default;

Exchange Client::Send(const Request& request) {
    // Without a share (out of memory at construction) each exchange simply opens its own connection.
    return exchange(request, options_, shared_->share.get());
}

Exchange SendOnce(const Request& request, const Options& options) { return exchange(request, options, nullptr); }

}  // namespace quenda::http
