#include "core/process_exit.hpp"

#include "core/live_children.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace quenda {

void ExitProcess(int status) {
    // A run on another thread (the deployment watcher's poll) may still have a child going.
    EndRunningChildren();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace quenda
