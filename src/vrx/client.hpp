#pragma once
// The one HTTP client through which every management-server request goes. It follows up to ten
// redirects in a row, asks for compressed answers, keeps its connections and verifies TLS peers.

#include "base/error.hpp"
#include "http/http_client.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quenda::vrx {

// The process-wide client, made on first use with the defaults. A caller may keep the returned
// share while it sends; the client is thread-safe.
[[nodiscard]] std::shared_ptr<http::Client> ClientInstance();

// Replaces the client with one that also trusts the certificates of extraCaFile (PEM; empty for
// the system's only) and gives up an exchange as soon as shouldStop returns true, or at once
// when stopFd (not -1) becomes readable: the caller's interrupt as a flag and as a descriptor,
// as http::Options takes them. Call it once,
// before the first request: connections of the old client are not carried over, and an exchange
// still running on it ends on it. A CA file that cannot be read or holds no certificate fails
// here, in the words of the HTTP layer, before anything is sent; the client is kept then.
[[nodiscard]] Result<> ConfigureClient(std::string extraCaFile, std::function<bool()> shouldStop,
                                       int stopFd = -1);

// Drops the client so that the next use makes a fresh one with the defaults.
void resetClientForTest();

}  // namespace quenda::vrx
