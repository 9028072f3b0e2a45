#pragma once
// Reading a whole file as bytes.

#include "base/error.hpp"
#include "base/unique_fd.hpp"

#include <cstddef>
#include <expected>
#include <limits>
#include <string>

namespace quenda {

// Why a read failed: the call that failed ("open" or "read") and its errno value.
struct FileReadFailure {
    const char* operation;
    int error;
};

// The file's bytes; reading stops once more than limit bytes are in, so a caller that finds
// more than limit knows the file is too large without reading it all. A FIFO in the file's
// place fails instead of blocking.
[[nodiscard]] std::expected<std::string, FileReadFailure> ReadFileBytes(
    const std::string& path, std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// The path opened read-only without blocking (a FIFO opens at once), for a caller that checks
// what it opened (fstat) before reading it with ReadOpenFile.
[[nodiscard]] std::expected<UniqueFd, FileReadFailure> OpenForReading(const std::string& path);
// Reads fd to its end, with ReadFileBytes's limit.
[[nodiscard]] std::expected<std::string, FileReadFailure> ReadOpenFile(
    int fd, std::size_t limit = std::numeric_limits<std::size_t>::max() - 1);

// The file's whole content. Errors read "open <path>: <cause>" or "read <path>: <cause>".
[[nodiscard]] Result<std::string> ReadFileText(const std::string& path);
// The same for a file that may hold at most limit bytes: reading stops a little past it, so a
// device that never ends (/dev/zero) or a file of a gigabyte costs no more than that. Beyond it
// the error reads "<path> is larger than <limit as ByteSizeText>".
[[nodiscard]] Result<std::string> ReadFileText(const std::string& path, std::size_t limit);

// "4 MiB", "64 KiB" or "100 bytes": the count in the largest unit that divides it.
[[nodiscard]] std::string ByteSizeText(std::size_t bytes);

}  // namespace quenda
