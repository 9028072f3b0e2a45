// Times the process runner against the system calls it is built on:
//   runner_time spawn RUNS   ExecuteCmd of a trivial az (a link to true, first on PATH) against
//                            posix_spawn + waitpid of the same program; prints both medians in us
//   runner_time drain BYTES  the runner capturing BYTES from `head -c` against the same head
//                            piped into `cat` writing to /dev/null; prints both times in us
// Each pair is measured in turn, so both see the same machine.

#include "azure/execute_cmd.hpp"
#include "core/process_runner.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double, std::micro>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool spawnAndWait(const char* program, std::vector<char*> argv) {
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int spawnPair(int runs) {
    // A trivial az: quenda's whole per-call work around one child that does nothing.
    const auto dir = std::filesystem::temp_directory_path() / ("quenda-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::error_code ec;
    std::filesystem::create_symlink("/bin/true", dir / "az", ec);
    const std::string path = dir.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);
    const std::string az = (dir / "az").string();

    std::vector<double> quenda, raw;
    for (int i = -1; i < runs; ++i) {
        auto start = Clock::now();
        auto text = quenda::ExecuteCmd({"group", "show"});
        const double a = since(start);
        start = Clock::now();
        const bool ok = spawnAndWait(az.c_str(), {const_cast<char*>(az.c_str())});
        const double b = since(start);
        if (!text || !ok) {
            std::fprintf(stderr, "runner_time: the trivial child failed\n");
            return 1;
        }
        if (i >= 0) quenda.push_back(a), raw.push_back(b);
    }
    std::filesystem::remove_all(dir, ec);
    std::printf("%.1f %.1f\n", median(quenda), median(raw));
    return 0;
}

int drainPair(const std::string& bytes) {
    quenda::ProcessLaunch launch;
    launch.program = "head";
    launch.args = {"-c", bytes, "/dev/zero"};
    // The drain's speed is measured past the cap of what a row may print.
    launch.maxOutputBytes = std::stoull(bytes);
    std::vector<double> runner, cat;
    const std::string pipeline = "head -c " + bytes + " /dev/zero | cat > /dev/null";
    for (int i = -1; i < 3; ++i) {
        auto start = Clock::now();
        auto outcome = quenda::CurrentProcessRunner().Run(launch);
        const double a = since(start);
        if (!outcome.Succeeded() || outcome.out.size() != std::stoull(bytes)) {
            std::fprintf(stderr, "runner_time: drain failed: %s\n", outcome.FailureText().c_str());
            return 1;
        }
        start = Clock::now();
        const bool ok = spawnAndWait("sh", {const_cast<char*>("sh"), const_cast<char*>("-c"),
                                             const_cast<char*>(pipeline.c_str())});
        const double b = since(start);
        if (!ok) return 1;
        if (i >= 0) runner.push_back(a), cat.push_back(b);
    }
    std::printf("%.1f %.1f\n", median(runner), median(cat));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "spawn") return spawnPair(std::max(1, std::atoi(argv[2])));
    if (argc == 3 && std::string(argv[1]) == "drain") return drainPair(argv[2]);
    std::fprintf(stderr, "usage: runner_time spawn RUNS | runner_time drain BYTES\n");
    return 2;
}
