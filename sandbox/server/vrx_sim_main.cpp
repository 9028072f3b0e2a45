// The sandbox's management server as a program: the stateful simulation (with the Graph
// stand-in) on a free port of 127.0.0.1, until SIGINT or SIGTERM.
//
//   vrx-sim --port-file FILE [--state-file FILE] [--access-key-file FILE] [--azure-dir DIR]
//           [--api-version 6.7] [--dialect both|classic|graph]
//
// --dialect is the Graph stand-in's, as QUENDA_SANDBOX_DIALECT is the sandbox az's (both when
// left out); QUENDA_SANDBOX_GRAPH_FORBIDDEN=1 in its environment makes the stand-in refuse every
// synchronization request with 403, and QUENDA_SANDBOX_LAG_READS, QUENDA_SANDBOX_SYNC_REFUSALS,
// QUENDA_SANDBOX_GRAPH_THROTTLE and QUENDA_SANDBOX_RETRY_AFTER make it catch up and shed load
// as Graph does (graph_stand_in.hpp).
//
// The port is written to the port file (whole, through a rename; "-" is standard output, one
// line) once the server accepts connections. The access key is read from a file so that it never shows in a process list.

#include "server/stop_signals.hpp"
#include "server/vrx_server.hpp"


#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr const char* Usage =
    "usage: vrx-sim --port-file FILE [--state-file FILE] [--access-key-file FILE] [--azure-dir DIR]\n"
    "               [--api-version VERSION] [--dialect both|classic|graph]\n"
    "       vrx-sim --help\n"
    "\n"
    "The sandbox's management server (and Microsoft Graph stand-in) on a free port of 127.0.0.1,\n"
    "until SIGINT or SIGTERM.\n"
    "\n"
    "  --port-file FILE        where the port goes once the server accepts connections (- for\n"
    "                          standard output, one line)\n"
    "  --state-file FILE       the entries and sessions, kept as JSON (az sandbox show reads it\n"
    "                          beside the tenant as vrx.json)\n"
    "  --access-key-file FILE  the one access key the sign-in takes (any key when left out)\n"
    "  --azure-dir DIR         the sandbox az's QUENDA_SANDBOX_DIR, for the Graph stand-in\n"
    "  --api-version VERSION   the version in the server's paths (default 6.7)\n"
    "  --dialect NAME          how the Graph stand-in answers: both (default), classic or graph\n"
    "\n"
    "QUENDA_SANDBOX_GRAPH_FORBIDDEN=1 in the environment refuses every synchronization request\n"
    "with 403. See CONTRIBUTING.md, Sandbox; sandbox/demo.sh --shell starts one for you.\n";

int usage(const std::string& problem) {
    std::cerr << "vrx-sim: " << problem << "\n" << Usage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    quenda::sandbox::VrxServerOptions options;
    options.mode = quenda::sandbox::VrxMode::Stateful;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (i + 1 >= argc) return usage("missing value after " + flag);
        const std::string value = argv[++i];
        if (flag == "--port-file") {
            portFile = value;
        } else if (flag == "--state-file") {
            options.stateFile = value;
        } else if (flag == "--azure-dir") {
            options.azureDir = value;
        } else if (flag == "--api-version") {
            options.apiVersion = value;
        } else if (flag == "--dialect") {
            auto dialect = quenda::sandbox::DialectNamed(value);
            if (!dialect) return usage("--dialect takes both, classic or graph, not " + value);
            options.dialect = *dialect;
        } else if (flag == "--access-key-file") {
            std::ifstream in(value, std::ios::binary);
            if (!in) return usage("cannot read " + value);
            std::getline(in, options.accessKey);
        } else {
            return usage("unknown flag " + flag);
        }
    }
    if (portFile.empty()) return usage("--port-file is required");
    const char* forbidden = std::getenv("QUENDA_SANDBOX_GRAPH_FORBIDDEN");
    options.graphForbidden = forbidden != nullptr && std::string(forbidden) == "1";
    options.graphLag = quenda::sandbox::GraphLag::FromEnvironment();

    const sigset_t stops = quenda::sandbox::BlockStopSignals();

    quenda::sandbox::VrxServer server(options);
    if (portFile == "-") {
        // A reader waiting on a pipe learns the port the moment the server accepts.
        std::cout << server.Port() << std::endl;
    } else {
        const std::string temporary = portFile + ".new";
        std::ofstream out(temporary, std::ios::trunc);
        out << server.Port() << "\n";
        out.close();
        if (!out || std::rename(temporary.c_str(), portFile.c_str()) != 0) {
            std::cerr << "vrx-sim: cannot write " << portFile << "\n";
            return 1;
        }
    }
    std::cerr << "vrx-sim: serving on http://127.0.0.1:" << server.Port() << "/" << options.apiVersion << "\n";
    quenda::sandbox::WaitForStopSignal(stops);
    server.Stop();
    return 0;
}
