#pragma once
// Follows the configuration file for the rest of the process and reloads it on change.

#include "base/error.hpp"
#include "base/unique_fd.hpp"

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

    // What a watcher thread reports to a test hook: it is about to handle a batch of file
    // events, it has handled it (reload and change handler included), or it is ending.
    enum class Step { BatchStart, BatchDone, Ended };
    // Installs a hook every watcher thread calls at each step (an empty function removes it).
    // The hook runs under a lock that removal also takes, so once removed it is never called
    // again; it must not install or remove hooks itself.
    static void SetStepHookForTest(std::function<void(Step)> hook);

private:
    ConfigWatcher() = default;
    void run();
    void watch();

    std::filesystem::path file_;      // absolute, lexically normal
    std::filesystem::path realFile_;  // what file_ resolved to through links when last read
    Reload reload_;
    ChangeHandler onChange_;
    UniqueFd inotify_;
    UniqueFd stopRead_;
    UniqueFd stopWrite_;
    std::thread thread_;
};

}  // namespace quenda
