// quenda for black-box tests of deploy-azure: the same command tree as the shipped binary,
// with time made up. Every fixed pause moves a hand-driven clock forward by its duration
// instead of sleeping, and the redraw ticker runs on that clock, so a run that would take
// minutes takes moments and draws the same frames every time. Built beside the tests only;
// the shipped quenda has no switch for this.

#include "app/command_tree.hpp"
#include "core/interrupt.hpp"
#include "core/pause.hpp"
#include "core/process_exit.hpp"
#include "support/fake_clock.hpp"

#include <chrono>

int main(int argc, char** argv) {
    quenda::IgnoreSigpipe();
    quenda::InstallInterruptHandlers();
    // Never destroyed: threads left drawing when a fatal line ends the process keep using it.
    auto* clock = new quenda::testing::FakeClock();
    // Each pause returns once the drawing thread has drawn what the elapsed time asks of it.
    quenda::SetPauseForTest([clock](std::chrono::milliseconds duration) { (void)clock->Step(duration); });
    quenda::ExitProcess(quenda::Execute(argc, argv));
}
