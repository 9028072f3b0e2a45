#pragma once
// Follows the configuration file for the rest of the process and reloads it on change.

#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "core/clock.hpp"

#include <nlohmann/json.hpp>
#include <sys/inotify.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace quenda {

// Owns an inotify descriptor on the file's directory, a stop pipe and the thread that reads
// events. The destructor stops the thread and joins it; the thread also ends by itself when
// the file is removed or the watch reports an error.
//
// The file is read again only when a writer has closed it, it was created or moved into place
// anew, or its link now leads elsewhere, and then only once nothing has happened to it for
// QuietPeriod (through the clock seam). A read that another write raced is thrown away and the
// quiet period starts over, so a file saved in place is never taken while empty or half written.
class ConfigWatcher {
public:
    // Called on the watcher's thread: read the file; its error is reported through the plain
    // logger as "error reading config file: ...".
    using Read = std::function<Result<nlohmann::json>()>;
    // Called on the watcher's thread with what a read that raced no write returned.
    using Apply = std::function<void(nlohmann::json)>;
    // Called on the watcher's thread after each read that was not thrown away, whatever its outcome.
    using ChangeHandler = std::function<void()>;

    static constexpr std::chrono::milliseconds QuietPeriod{100};

    [[nodiscard]] static Result<std::unique_ptr<ConfigWatcher>> Start(const std::filesystem::path& file, Read read,
                                                                      Apply apply, ChangeHandler onChange);
    ~ConfigWatcher();
    ConfigWatcher(const ConfigWatcher&) = delete;
    ConfigWatcher& operator=(const ConfigWatcher&) = delete;

    // What a watcher thread reports to a test hook: it is about to take a batch of file events
    // or to read the file after the quiet period, it has handled it (read, apply and change
    // handler included), or it is ending.
    enum class Step { BatchStart, BatchDone, Ended };
    // Installs a hook every watcher thread calls at each step (an empty function removes it).
    // The hook runs under a lock that removal also takes, so once removed it is never called
    // again; it must not install or remove hooks itself.
    static void SetStepHookForTest(std::function<void(Step)> hook);

private:
    ConfigWatcher() = default;
    void run();
    void watch();
    // Takes what the inotify descriptor holds now; false when watching must end. Notes in
    // touched whether any event concerned the file.
    [[nodiscard]] bool takeEvents(bool& touched);
    [[nodiscard]] bool noteEvent(const inotify_event& event, bool& touched);
    // Reads and applies the file unless a write raced the read; sets ended_ when watching must end.
    void readAfterQuiet();

    std::filesystem::path file_;      // absolute, lexically normal
    std::filesystem::path realFile_;  // what file_ resolved to through links when last read
    Read read_;
    Apply apply_;
    ChangeHandler onChange_;
    // Owed: a read once the file is quiet. writing: a write was seen after the last close.
    bool owed_ = false;
    bool writing_ = false;
    bool ended_ = false;
    std::unique_ptr<Alarm> quiet_;
    UniqueFd inotify_;
    UniqueFd stopRead_;
    UniqueFd stopWrite_;
    std::thread thread_;
};

}  // namespace quenda
