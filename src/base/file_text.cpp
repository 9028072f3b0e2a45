#include "base/file_text.hpp"

#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quenda {

namespace {

[[nodiscard]] Error systemError(const char* operation, const std::string& path, int error) {
    const char* text = ::strerrordesc_np(error);
    return Error::Plain(std::string(operation) + " " + path + ": " + (text ? text : "unknown error"));
}

}  // namespace

Result<std::string> ReadFileText(const std::string& path) {
    // Non-blocking, so a FIFO in the file's place cannot hang the read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return Fail(systemError("open", path, errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(systemError("read", path, errno));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

}  // namespace quenda
