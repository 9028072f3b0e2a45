// The progress display alone on made-up time: progress_cpu_time SECONDS draws SECONDS of a
// deployment (a frame every 200 ms, as on a colour terminal 100 columns wide) into /dev/null and
// prints the CPU time this took in microseconds: the drawing thread's and the stepping of the
// clock, so the figure is if anything too high.

#include "terminal/progress_display.hpp"
#include "support/fakes/fake_clock.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

long long cpuMicroseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: progress_cpu_time SECONDS\n");
        return 2;
    }
    const long frames = std::atol(argv[1]) * 5;
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    quenda::testing::FakeClock clock;
    quenda::ProgressTerminal terminal;
    terminal.fd = sink;
    terminal.width = 100;
    terminal.terminal = true;
    terminal.colour = true;
    const long long start = cpuMicroseconds();
    {
        // One step of the value per 10-second poll, as the deployment watch moves it.
        quenda::ProgressDisplay display(frames / 50 + 1, terminal);
        for (long frame = 1; frame <= frames; ++frame) {
            if (!clock.Step(std::chrono::milliseconds(200))) {
                std::fprintf(stderr, "progress_cpu_time: the display did not draw\n");
                return 1;
            }
            if (frame % 50 == 0) display.Advance();
        }
        display.Finish();
    }
    std::printf("%lld\n", cpuMicroseconds() - start);
    ::close(sink);
    return 0;
}
