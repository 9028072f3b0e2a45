#include "cert/private_files.hpp"

#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace quenda {
namespace {

// The random part of every name; mkdtemp and mkostemps want exactly six of these.
constexpr const char* RandomPart = "XXXXXX";

}  // namespace

std::string SystemTempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && *dir != '\0') return dir;
    return "/tmp";
}

Result<std::string> MakePrivateDirectory(const std::string& root, const std::string& prefix) {
    std::string path = root + "/" + prefix + RandomPart;
    if (::mkdtemp(path.data()) == nullptr) {
        return Fail(SystemError("mkdir", root + "/" + prefix + "*", errno));
    }
    // mkdtemp's 0700 passes through the umask; a narrow umask (0277) would leave a directory
    // the steps cannot write into, so the mode is set outright on the directory just made.
    UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir || ::fchmod(dir.get(), S_IRWXU) != 0) {
        int error = errno;
        ::rmdir(path.c_str());
        return Fail(SystemError("chmod", path, error));
    }
    return path;
}

Result<std::string> MakePrivateFile(const std::string& dir, const std::string& prefix, const std::string& suffix) {
    std::string path = dir + "/" + prefix + RandomPart + suffix;
    // mkostemps creates exclusively (O_EXCL) with 0600, so an existing file is never reused.
    UniqueFd fd(::mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd) return Fail(SystemError("open", dir + "/" + prefix + "*" + suffix, errno));
    // As for the directory: the umask must not take the owner's write permission away.
    if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) {
        int error = errno;
        ::unlink(path.c_str());
        return Fail(SystemError("chmod", path, error));
    }
    return path;
}

Result<std::unique_ptr<PrivateDirectory>> PrivateDirectory::Make(const std::string& root, const std::string& prefix) {
    std::string path = TRY(MakePrivateDirectory(root, prefix));
    return std::unique_ptr<PrivateDirectory>(new PrivateDirectory(std::move(path)));
}

PrivateDirectory::~PrivateDirectory() {
    std::error_code ec;
    // remove_all removes symbolic links themselves, never what they point at.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace quenda
