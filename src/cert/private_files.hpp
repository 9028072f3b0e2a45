#pragma once
// Working files that hold keys and passwords: a directory only the owner can enter and files
// only the owner can read, made under names nobody can predict or take first.

#include "base/error.hpp"

#include <memory>
#include <string>
#include <utility>

namespace quenda {

// TMPDIR when set and not empty, else /tmp.
[[nodiscard]] std::string SystemTempDirectory();

// Makes "<root>/<prefix>XXXXXX" with mode 0700 whatever the umask, and returns its path.
[[nodiscard]] Result<std::string> MakePrivateDirectory(const std::string& root, const std::string& prefix);

// Makes a new empty "<dir>/<prefix>XXXXXX<suffix>" with mode 0600 whatever the umask (never an
// existing file), and returns its path.
[[nodiscard]] Result<std::string> MakePrivateFile(const std::string& dir, const std::string& prefix,
                                                  const std::string& suffix);

// A private directory that is removed with everything in it when its owner goes, on every path.
// Not copyable or movable: two owners would remove it twice.
class PrivateDirectory {
public:
    [[nodiscard]] static Result<std::unique_ptr<PrivateDirectory>> Make(const std::string& root,
                                                                        const std::string& prefix);
    ~PrivateDirectory();
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    explicit PrivateDirectory(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace quenda
