#include "core/std_streams.hpp"

#include <unistd.h>

#include <cerrno>

namespace quenda {

int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

void WriteStdout(std::string_view text) { (void)WriteAll(1, text); }
void WriteStderr(std::string_view text) { (void)WriteAll(2, text); }

}  // namespace quenda
