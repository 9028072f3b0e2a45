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
#include "server/stop_signals.hpp"


#include <charconv>
#include <iostream>
#include <string>

namespace {

constexpr const char* Usage =
    "usage: ldaps-sim --dir SANDBOX_DIR [--port PORT]\n"
    "       ldaps-sim --help\n"
    "\n"
    "The managed domain's secure-LDAP endpoint on 127.0.0.1: the TLS handshake only, with the\n"
    "certificate the sandbox az keeps in SANDBOX_DIR (its QUENDA_SANDBOX_DIR), until SIGINT or\n"
    "SIGTERM. The port (a free one when PORT is 0 or left out) is printed alone on one line of\n"
    "standard output once it accepts connections. quenda reaches it with\n"
    "QUENDA_SANDBOX_LDAPS_ADDRESS=127.0.0.1 for the sandbox az and SECURE_LDAP_PORT=<port>.\n";

int usage(const std::string& problem) {
    std::cerr << "ldaps-sim: " << problem << "\n" << Usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << Usage;
            return 0;
        }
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

    const sigset_t stops = quenda::sandbox::BlockStopSignals();

    auto listener = quenda::sandbox::SecureLdapListener::Open(dir, port);
    if (!listener) {
        std::cerr << "ldaps-sim: " << listener.error().Text() << "\n";
        return 1;
    }
    std::cout << (*listener)->Port() << std::endl;
    std::cerr << "ldaps-sim: serving the certificate of " << dir << " on 127.0.0.1:" << (*listener)->Port() << "\n";
    quenda::sandbox::WaitForStopSignal(stops);
    (*listener)->Stop();
    return 0;
}
