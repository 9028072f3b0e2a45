// Runs one command, its output streams sent to /dev/null, and reports how it went:
// peak_rss [--output FILE] COMMAND [ARGS...] prints the wall time in microseconds, the command's
// peak resident set in kilobytes (its reaped children included) and its exit status. With
// --output both streams go to FILE instead, for a run whose failure is the point and whose
// message must be the right one. A small process of its own starts the command, so the figure is the
// command's alone: Linux carries the peak over an exec, and a large parent would show through.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
    const char* output = "/dev/null";
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--output") == 0) {
        output = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: peak_rss [--output FILE] COMMAND [ARGS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[first], &actions, nullptr, argv + first, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "peak_rss: cannot run %s\n", argv[first]);
        return 1;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.1f %ld %d\n", wall, usage.ru_maxrss, code);
    return 0;
}
