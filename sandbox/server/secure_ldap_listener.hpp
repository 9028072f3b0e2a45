#pragma once
// The managed domain's secure-LDAP endpoint as far as a client's TLS handshake goes: a listener
// on 127.0.0.1 that serves the certificate the sandbox's az keeps in the sandbox directory
// (state_files.hpp), read again at every handshake, so that an upload changes what it serves
// from the next connection on. It completes the handshake and closes; it speaks no LDAP.

#include "base/error.hpp"
#include "base/unique_fd.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace quenda::sandbox {

// Owns the listening socket and the thread that accepts; the destructor stops both.
class SecureLdapListener {
public:
    // Binds 127.0.0.1:port (0: a free one) and starts accepting.
    [[nodiscard]] static Result<std::unique_ptr<SecureLdapListener>> Open(const std::string& sandboxDir, int port = 0);
    ~SecureLdapListener();
    SecureLdapListener(const SecureLdapListener&) = delete;
    SecureLdapListener& operator=(const SecureLdapListener&) = delete;

    [[nodiscard]] int Port() const { return port_; }
    // Idempotent.
    void Stop();

private:
    SecureLdapListener(std::string certificateFile, UniqueFd listening, int port, UniqueFd wakeRead, UniqueFd wakeWrite);
    void acceptLoop();
    void serveOne(int connection) const;

    std::string certificateFile_;
    UniqueFd listening_;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    int port_ = -1;
    std::atomic<bool> stopped_ = false;
    std::thread thread_;
};

}  // namespace quenda::sandbox
