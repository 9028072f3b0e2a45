// Times loading a configuration file as initConfig and the watcher do it: read, check, parse,
// and replace the store's file layer. config_load_time FILE RUNS prints the median in
// microseconds, measured in this process after one warm-up, like the Python yardstick.

#include "config/config_file.hpp"
#include "config/config_store.hpp"
#include "core/process_preparation.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: config_load_time FILE RUNS\n");
        return 2;
    }
    // Measured in a process set up as quenda's own.
    quenda::PrepareProcess();
    const int runs = std::max(1, std::atoi(argv[2]));
    quenda::ConfigStore store;
    std::vector<double> times;
    for (int i = -1; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto document = quenda::ReadConfigFile(argv[1]);
        if (!document) {
            std::fprintf(stderr, "config_load_time: %s: %s\n", argv[1], document.error().Text().c_str());
            return 1;
        }
        store.ReplaceFileLayer(std::move(*document));
        const auto end = std::chrono::steady_clock::now();
        if (i >= 0) times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    return 0;
}
