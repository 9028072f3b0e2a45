#include "core/std_streams.hpp"

#include "core/interrupt.hpp"
#include "base/errno_text.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quenda {

int WriteAll(int fd, std::string_view text) {
    // A descriptor open only for reading would never report room (a pipe's read end given as
    // standard output) and the wait below would not end: the write's EBADF comes at once.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) return EBADF;
    while (!text.empty()) {
        // Wait for room beside the interrupt pipe: a line stuck in a pipe nobody reads must not
        // keep quenda from stopping its children and removing its files. A signal's EINTR alone
        // would not do, since the signal may land on another thread.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {InterruptFd(), POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) return errno;
        if (ready <= 0) continue;
        if (fds[0].revents == 0) {
            if (InterruptRequested()) return EINTR;
            continue;
        }
        // Room was reported, and a pipe takes up to PIPE_BUF bytes at once whenever it has room,
        // so this write returns soon; POLLERR and POLLNVAL let write report its errno.
        ssize_t n = ::write(fd, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

void WriteStdout(std::string_view text) { (void)WriteAll(1, text); }
void WriteStderr(std::string_view text) { (void)WriteAll(2, text); }

void ReportStdoutWriteFailure(int error) {
    WriteStderr("Failed to write to standard output, " + ErrnoText(error) + "\n");
}

int KnownWriteFailure(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    if ((flags & O_ACCMODE) == O_RDONLY) return EBADF;
    // A zero wait: only what the descriptor already reports. A pipe whose last reader closed it
    // reports POLLERR, a socket or terminal hung up POLLHUP, whether it has room or not.
    pollfd watched{fd, POLLOUT, 0};
    if (::poll(&watched, 1, 0) <= 0) return 0;
    if ((watched.revents & POLLNVAL) != 0) return EBADF;
    if ((watched.revents & (POLLERR | POLLHUP)) == 0) return 0;
    return ::isatty(fd) == 1 ? EIO : EPIPE;
}

}  // namespace quenda
