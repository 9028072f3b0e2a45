// quenda for black-box tests of deploy-azure: the same command tree as the shipped binary,
// with time made up. Every fixed pause moves a hand-driven clock forward by its duration
// instead of sleeping, and the redraw ticker runs on that clock, so a run that would take
// minutes takes moments and draws the same frames every time. Built beside the tests only;
// the shipped quenda has no switch for this.
//
// Two variables let a test reach into the pauses:
//   QUENDA_FAST_PAUSE_LOG=<file>          each pause appends its length in milliseconds, a line each;
//   QUENDA_FAST_SIGNAL_AT_PAUSE=<n>:<sig> the n-th pause (from 1) sends signal number sig to
//                                         quenda itself as it begins, as a user's ctrl-c would.
// and one the bounds of HTTP exchanges, which run on the real clock:
//   QUENDA_FAST_HTTP_WAIT=<seconds>       a connection not made, or a server sending next to
//                                         nothing, for that long ends the exchange.

#include "app/command_tree.hpp"
#include "core/interrupt.hpp"
#include "core/pause.hpp"
#include "core/process_exit.hpp"
#include "core/process_preparation.hpp"
#include "http/wait_bounds.hpp"
#include "support/fakes/fake_clock.hpp"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct PauseHooks {
    std::string log;
    long signalAt = 0;
    int signal = 0;
    std::atomic<long> count = 0;  // pauses come from more than one thread
};

// Shared, not captured by value: each pause runs a copy of the pause function.
std::shared_ptr<PauseHooks> readHooks() {
    auto hooks = std::make_shared<PauseHooks>();
    if (const char* log = std::getenv("QUENDA_FAST_PAUSE_LOG")) hooks->log = log;
    if (const char* at = std::getenv("QUENDA_FAST_SIGNAL_AT_PAUSE")) {
        if (std::sscanf(at, "%ld:%d", &hooks->signalAt, &hooks->signal) != 2) hooks->signalAt = 0;
    }
    return hooks;
}

void readHttpWait() {
    const char* text = std::getenv("QUENDA_FAST_HTTP_WAIT");
    long seconds = 0;
    if (text == nullptr || std::sscanf(text, "%ld", &seconds) != 1 || seconds <= 0) return;
    quenda::http::WaitBounds bounds;
    bounds.connect = std::chrono::seconds(seconds);
    bounds.lowSpeedWindow = std::chrono::seconds(seconds);
    quenda::http::SetWaitBoundsForTest(bounds);
}

}  // namespace

int main(int argc, char** argv) {
    // As quenda's own main: a standard stream it was started without must not be taken by the
    // interrupt pipe.
    quenda::PrepareProcess();
    quenda::IgnoreSigpipe();
    quenda::InstallInterruptHandlers();
    readHttpWait();
    // Never destroyed: threads left drawing when a fatal line ends the process keep using it.
    auto* clock = new quenda::testing::FakeClock();
    // Each pause returns once the drawing thread has drawn what the elapsed time asks of it.
    auto hooks = readHooks();
    quenda::SetPauseForTest([clock, hooks](std::chrono::milliseconds duration) {
        // As the real pause: once interrupted, a pause ends at once and is not logged.
        if (quenda::InterruptRequested()) return;
        const long count = ++hooks->count;
        if (!hooks->log.empty()) std::ofstream(hooks->log, std::ios::app) << duration.count() << '\n';
        // raise, not kill: the handler has run by the time it returns, so the pause sees it.
        if (count == hooks->signalAt) ::raise(hooks->signal);
        (void)clock->Step(duration);
    });
    quenda::ExitProcess(quenda::Execute(argc, argv));
}
