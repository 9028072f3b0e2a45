#pragma once
// Follows the configuration file for the rest of the process and reloads it on change.

#include "base/error.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace quenda {

// Owns an inotify descriptor on the file's directory, a stop pipe and the thread that reads
// events. The destructor stops the thread and joins it; the thread also ends by itself when
// the file is removed or the watch reports an error.
class ConfigWatcher {
public:
    // Called on the watcher's thread: reload the file (its error is reported through the plain
    // logger as "error reading config file: ..."), then the change handler, after either outcome.
    using Reload = std::function<Result<void>()>;
    using ChangeHandler = std::function<void()>;

    [[nodiscard]] static Result<std::unique_ptr<ConfigWatcher>> Start(const std::filesystem::path& file, Reload reload,
                                                                      ChangeHandler onChange);
    ~ConfigWatcher();
    ConfigWatcher(const ConfigWatcher&) = delete;
    ConfigWatcher& operator=(const ConfigWatcher&) = delete;

private:
    ConfigWatcher() = default;
    void run();

    std::filesystem::path file_;      // absolute, lexically normal
    std::filesystem::path realFile_;  // what file_ resolved to through links when last read
    Reload reload_;
    ChangeHandler onChange_;
    int inotifyFd_ = -1;
    int stopRead_ = -1;
    int stopWrite_ = -1;
    std::thread thread_;
};

}  // namespace quenda
