#include "app/command_tree.hpp"
#include "core/interrupt.hpp"
#include "core/process_exit.hpp"
#include "core/process_preparation.hpp"

int main(int argc, char** argv) {
    quenda::PrepareProcess();
    // A closed standard output must not kill quenda before it removes its secret files:
    // failed writes are reported instead.
    quenda::IgnoreSigpipe();
    quenda::InstallInterruptHandlers();
    // Ending through ExitProcess leaves the watcher threads alone instead of racing them
    // through static destruction.
    quenda::ExitProcess(quenda::Execute(argc, argv));
}
