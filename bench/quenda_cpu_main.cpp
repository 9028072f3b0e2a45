// quenda on made-up time that reports its own CPU time: the deploy-azure row of bench/run.
// As tests/support/quenda-fast, each fixed pause moves the clock by its whole length at once, so
// the progress display draws one frame per pause; bench/run adds the display's own figure for
// the whole watch from progress_cpu_time. (Stepping the clock frame by frame here would mostly
// measure the hand-over between the stepping thread and every thread waiting on the made-up
// clock.) At the
// end it writes "USER_US SYSTEM_US" of this process alone (threads included, children not) to
// the file named by QUENDA_BENCH_CPU_FILE.

#include "app/command_tree.hpp"
#include "core/interrupt.hpp"
#include "core/pause.hpp"
#include "core/process_exit.hpp"
#include "core/process_preparation.hpp"
#include "support/fakes/fake_clock.hpp"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

long long microseconds(const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; }

}  // namespace

int main(int argc, char** argv) {
    quenda::PrepareProcess();
    quenda::IgnoreSigpipe();
    quenda::InstallInterruptHandlers();
    // Never destroyed: threads left drawing when a fatal line ends the process keep using it.
    auto* clock = new quenda::testing::FakeClock();
    quenda::SetPauseForTest([clock](std::chrono::milliseconds duration) { (void)clock->Step(duration); });
    const int status = quenda::Execute(argc, argv);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    if (const char* path = std::getenv("QUENDA_BENCH_CPU_FILE")) {
        if (std::FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "%lld %lld\n", microseconds(usage.ru_utime), microseconds(usage.ru_stime));
            std::fclose(out);
        }
    }
    quenda::ExitProcess(status);
}
