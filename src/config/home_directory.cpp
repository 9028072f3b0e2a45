#include "config/home_directory.hpp"

#include "base/errno_text.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace quenda {

Result<std::string> HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') return std::string(found->pw_dir);
    std::string cause = rc != 0 ? ErrnoText(rc) : "the user database has no home directory for this user";
    return Fail(Error::WithStack("cannot find the home directory: HOME is not set and " + cause));
}

}  // namespace quenda
