#include "core/process_exit.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace quenda {

void ExitProcess(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace quenda
