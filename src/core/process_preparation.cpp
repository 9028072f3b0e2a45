#include "core/process_preparation.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

namespace quenda {

void PrepareProcess() {
    // Freed memory is kept for the next allocation rather than handed back to the system: a
    // short run that builds large maps from an answer or a file and drops them would otherwise
    // fault every page in again, which on a virtual machine costs more than building the maps.
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_TOP_PAD, 16 << 20);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free number, which is this one.
        int opened = ::open("/dev/null", O_RDONLY | O_NOCTTY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace quenda
