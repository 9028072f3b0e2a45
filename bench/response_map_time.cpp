// Times ResponseToMap on a list answer: response_map_time FILE RUNS prints the median in
// microseconds after one warm-up, measured in this process like the Python yardstick. Each
// run includes freeing the map, as the yardstick's includes freeing what json.loads built.

#include "base/file_text.hpp"
#include "core/process_preparation.hpp"
#include "vrx/response_map.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: response_map_time FILE RUNS\n");
        return 2;
    }
    auto body = quenda::ReadFileBytes(argv[1]);
    if (!body) {
        std::fprintf(stderr, "response_map_time: cannot read %s\n", argv[1]);
        return 1;
    }
    // Measured in a process set up as quenda's own.
    quenda::PrepareProcess();
    const int runs = std::max(1, std::atoi(argv[2]));
    std::vector<double> times;
    for (int i = -1; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        {
            auto map = quenda::vrx::ResponseToMap(std::string_view(*body));
            if (!map) {
                std::fprintf(stderr, "response_map_time: %s\n", map.error().Text().c_str());
                return 1;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        if (i >= 0) times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    return 0;
}
