// The managed domain's secure-LDAP endpoint as a program, for the demo: the TLS handshake with the
// certificate the sandbox's az keeps in the sandbox directory, on 127.0.0.1, until SIGINT or
// SIGTERM.
//
//   ldaps-sim --dir SANDBOX_DIR [--port PORT]
//
// PORT 0 (the default) takes a free one. Once it accepts connections it prints the port alone on
// one line of standard output, as vrx-sim does with --port-file -. quenda reaches it with
// QUENDA_SANDBOX_LDAPS_ADDRESS=127.0.0.1 for the sandbox's az and SECURE_LDAP_PORT=<port>.

#include "server/secure_ldap_listener.hpp"

#include <signal.h>

#include <charconv>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

int usage(const std::string& problem) {
    std::cerr << "ldaps-sim: " << problem << "\n"
              << "usage: ldaps-sim --dir SANDBOX_DIR [--port PORT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return usage("missing value after " + flag);
        const std::string value = argv[++i];
        if (flag == "--dir") {
            dir = value;
        } else if (flag == "--port") {
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (error != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
                return usage("--port takes a number from 0 to 65535, not " + value);
            }
        } else {
            return usage("unknown flag " + flag);
        }
    }
    if (dir.empty()) return usage("--dir is required");

    // Blocked before the listener's thread starts, so that only sigwait below takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        quenda::sandbox::SecureLdapListener listener(dir, port);
        std::cout << listener.Port() << std::endl;
        std::cerr << "ldaps-sim: serving the certificate of " << dir << " on 127.0.0.1:" << listener.Port() << "\n";
        int signal = 0;
        sigwait(&stops, &signal);
        listener.Stop();
    } catch (const std::runtime_error& error) {
        std::cerr << "ldaps-sim: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
