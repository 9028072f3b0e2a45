#pragma once
// How long an exchange waits on a server that does not answer. Left to libcurl, a connection
// would be waited for five minutes and a connection that has gone quiet for ever: a sign-in that
// the server never answered hung a run for half an hour.

#include <chrono>
#include <optional>

namespace quenda::http {

// Not settings: a healthy server on any link an administrator would use connects within seconds
// and never stays below the speed for a whole window, and a server that does is broken, not slow.
struct WaitBounds {
    // For the TCP connection and the TLS handshake together.
    std::chrono::milliseconds connect = std::chrono::seconds(30);
    // Fewer bytes a second than this, both ways together, for a whole window ends the exchange.
    // The window lies well above the 30 seconds that a management server checking the directory
    // entry's LDAP server (10 s time-out, 2 retries) could take before answering. libcurl counts
    // the window in whole seconds.
    long lowSpeedBytesPerSecond = 100;
    std::chrono::seconds lowSpeedWindow = std::chrono::seconds(60);
};

// The bounds that new Options start with: the ones above, unless a test set others.
[[nodiscard]] WaitBounds DefaultWaitBounds();

// For tests of whole runs, which cannot reach the Options that the workflows make (quenda-fast,
// the workflow tests): Options made afterwards start with bounds; nullopt restores the real ones.
void SetWaitBoundsForTest(std::optional<WaitBounds> bounds);

}  // namespace quenda::http
