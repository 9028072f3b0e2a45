#pragma once
// One HTTP layer over libcurl, shared by the Microsoft Graph calls and the management-server
// client library. It knows nothing of quenda's settings: callers pass what they need.

#include "base/error.hpp"
#include "http/exchange_failure.hpp"
#include "http/wait_bounds.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenda::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request. Header names and values are sent exactly as given, in order; besides them only
// Host, the body's framing (Content-Length or Transfer-Encoding: chunked) and, when asked
// for, Accept-Encoding go out. libcurl's own Accept, Content-Type and Expect are not sent.
struct Request {
    std::string method = "GET";
    std::string url;
    HeaderList headers;
    // In memory: sent with Content-Length (0 for an empty text).
    std::optional<std::string> body;
    // Read to its end and sent chunked; used only when body is empty. Not owned.
    std::istream* bodyStream = nullptr;
};

struct Response {
    long status = 0;
    HeaderList headers;  // as the server wrote them, in order, of the final response only
    std::string body;    // decompressed when Options::acceptEncoding was set

    // The first value under a name compared without regard to letter case.
    [[nodiscard]] std::optional<std::string> Header(std::string_view name) const;
    // Every value under a name compared without regard to letter case, in order.
    [[nodiscard]] std::vector<std::string> HeaderValues(std::string_view name) const;
};

// The most a response body may hold, decoded: 64 MiB. The largest answer quenda was measured with,
// a management-server list of 60 MB, fits; a compressed answer that would inflate past it (a gzip
// bomb), or a body without end, ends the exchange once it reaches the cap instead of growing
// until the kernel ends the process.
inline constexpr std::size_t MaxResponseBodyBytes = std::size_t{64} << 20;

struct Options {
    // Redirect responses allowed in a row: the one that reaches this count is not followed but
    // handed back with a "stopped after N redirects" error, so at most N - 1 are followed.
    // 0 follows none and hands the first redirect back as the response, without an error.
    // A redirect from https to plain http is never followed: the exchange fails.
    int maxRedirects = 0;
    // PEM file of certificates trusted besides the system's; empty: the system's only.
    std::string extraCaFile;
    // Ask for compressed answers and decompress them.
    bool acceptEncoding = false;
    // A body larger than this once decoded ends the exchange with an error as soon as it grows
    // past it, and is never held in more room than this.
    std::size_t maxBodyBytes = MaxResponseBodyBytes;
    // A connection not made in time, or a server that goes (nearly) quiet, ends the exchange.
    WaitBounds waits = DefaultWaitBounds();
    // Asked at least once a second while an exchange waits; true ends it with an error.
    std::function<bool()> shouldStop;
    // When not -1, a descriptor (the interrupt's) whose becoming readable ends a waiting
    // exchange at once with the same error, where shouldStop alone may take a second.
    int stopFd = -1;
};

// What one exchange gave: a response, an error, or both when the redirect limit was hit
// (the last redirect response, its body read and dropped). The error's code, when it has one,
// is an ExchangeFailure (exchange_failure.hpp).
struct Exchange {
    std::optional<Response> response;
    std::optional<Error> error;
};

// Sends requests over connections that it keeps and reuses. Safe to use from several threads:
// the connection cache is shared under its own locks. TLS peers are always verified.
class Client {
public:
    explicit Client(Options options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    [[nodiscard]] Exchange Send(const Request& request);

private:
    struct Shared;
    Options options_;
    std::unique_ptr<Shared> shared_;
};

// One exchange on a connection of its own, kept by nobody afterwards.
[[nodiscard]] Exchange SendOnce(const Request& request, const Options& options = {});

}  // namespace quenda::http
