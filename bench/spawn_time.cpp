// Times whole processes side by side: spawn_time RUNS -- A ARGS... [-- B ARGS... ...]
// Runs the commands in turn (A B C A B C ...) after one warm-up each, so a drift in the
// machine's speed touches all of them alike. Output goes to /dev/null. Prints one line per
// command: the median wall and CPU (user + system, from wait4) in microseconds, the median of
// the pairwise wall ratio against the last command, and its exit status (128 + the signal when a
// signal ended it; "mixed" when the runs did not all end alike), so a command that fails at once
// is not taken for a fast one.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double wall = 0;
    double cpu = 0;
    int status = 0;
};

double micros(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); }

bool runOnce(const std::vector<char*>& argv, Sample& sample) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "spawn_time: cannot run %s: %s\n", argv[0], std::strerror(error));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    sample.wall = std::chrono::duration<double, std::micro>(end - start).count();
    sample.cpu = micros(usage.ru_utime) + micros(usage.ru_stime);
    sample.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: spawn_time RUNS -- A ARGS... [-- B ARGS...]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<std::vector<char*>> commands;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else {
            commands.back().push_back(argv[i]);
        }
    }
    for (auto& command : commands) {
        if (command.empty()) return 2;
        command.push_back(nullptr);
    }

    std::vector<std::vector<Sample>> samples(commands.size());
    std::vector<int> first(commands.size());
    std::vector<bool> mixed(commands.size());
    for (int round = -1; round < runs; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            Sample sample;
            if (!runOnce(commands[c], sample)) return 1;
            if (round < 0) {
                first[c] = sample.status;
            } else {
                samples[c].push_back(sample);
            }
            if (sample.status != first[c]) mixed[c] = true;
        }
    }
    const auto& last = samples.back();
    for (std::size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> wall, cpu, ratio;
        for (std::size_t r = 0; r < samples[c].size(); ++r) {
            wall.push_back(samples[c][r].wall);
            cpu.push_back(samples[c][r].cpu);
            ratio.push_back(samples[c][r].wall / last[r].wall);
        }
        const std::string status = mixed[c] ? "mixed" : std::to_string(first[c]);
        std::printf("%s wall_us=%.1f cpu_us=%.1f ratio=%.3f status=%s\n", commands[c][0], median(wall), median(cpu),
                    median(ratio), status.c_str());
    }
    return 0;
}
