#include "base/file_text.hpp"

#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quenda {

std::expected<std::string, FileReadFailure> ReadFileBytes(const std::string& path, std::size_t limit) {
    auto fd = OpenForReading(path);
    if (!fd) return std::unexpected(fd.error());
    return ReadOpenFile(fd->get(), limit);
}

std::expected<UniqueFd, FileReadFailure> OpenForReading(const std::string& path) {
    // Non-blocking, so a FIFO in the file's place cannot hang the open or the read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::unexpected(FileReadFailure{"open", errno});
    return fd;
}

std::expected<std::string, FileReadFailure> ReadOpenFile(int fd, std::size_t limit) {
    std::string text;
    char buffer[65536];
    while (text.size() <= limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(FileReadFailure{"read", errno});
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

Result<std::string> ReadFileText(const std::string& path) {
    auto bytes = ReadFileBytes(path);
    if (!bytes) return Fail(SystemError(bytes.error().operation, path, bytes.error().error));
    return std::move(*bytes);
}

Result<std::string> ReadFileText(const std::string& path, std::size_t limit) {
    auto bytes = ReadFileBytes(path, limit);
    if (!bytes) return Fail(SystemError(bytes.error().operation, path, bytes.error().error));
    if (bytes->size() > limit) return Fail(path + " is larger than " + ByteSizeText(limit));
    return std::move(*bytes);
}

std::string ByteSizeText(std::size_t bytes) {
    constexpr std::size_t KiB = 1024;
    constexpr std::size_t MiB = KiB * KiB;
    if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
    if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace quenda
