#include "config/config_watcher.hpp"

#include "core/main_logger.hpp"
#include "base/errno_text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace quenda {

namespace {

std::filesystem::path resolved(const std::filesystem::path& file) {
    std::error_code ec;
    auto real = std::filesystem::canonical(file, ec);
    return ec ? std::filesystem::path() : real;
}

// Mutex that protects stepHook and is held while it runs, so a test that removes its hook
// knows no watcher thread is still inside it.
std::mutex stepHookMutex;
std::function<void(ConfigWatcher::Step)> stepHook;

void reportStep(ConfigWatcher::Step step) {
    std::lock_guard lock(stepHookMutex);
    if (stepHook) stepHook(step);
}

}  // namespace

void ConfigWatcher::SetStepHookForTest(std::function<void(Step)> hook) {
    std::lock_guard lock(stepHookMutex);
    stepHook = std::move(hook);
}

Result<std::unique_ptr<ConfigWatcher>> ConfigWatcher::Start(const std::filesystem::path& file, Read read, Apply apply,
                                                            ChangeHandler onChange) {
    std::unique_ptr<ConfigWatcher> watcher(new ConfigWatcher());
    std::error_code ec;
    watcher->file_ = std::filesystem::absolute(file, ec).lexically_normal();
    if (ec) return Fail(Error::WithStack(ec.message()));
    watcher->realFile_ = resolved(watcher->file_);
    watcher->read_ = std::move(read);
    watcher->apply_ = std::move(apply);
    watcher->onChange_ = std::move(onChange);

    watcher->inotify_.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!watcher->inotify_.valid()) return Fail(Error::WithStack(ErrnoText(errno)));
    const auto dir = watcher->file_.parent_path();
    const uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM |
                          IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    if (::inotify_add_watch(watcher->inotify_.get(), dir.c_str(), mask) < 0) {
        return Fail(Error::WithStack(dir.string() + ": " + ErrnoText(errno)));
    }
    int stop[2];
    if (::pipe2(stop, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(Error::WithStack(ErrnoText(errno)));
    watcher->stopRead_.reset(stop[0]);
    watcher->stopWrite_.reset(stop[1]);
    watcher->thread_ = std::thread([w = watcher.get()] { w->run(); });
    return watcher;
}

ConfigWatcher::~ConfigWatcher() {
    if (thread_.joinable()) {
        char byte = 1;
        while (::write(stopWrite_.get(), &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
}

void ConfigWatcher::run() {
    watch();
    reportStep(Step::Ended);
}

void ConfigWatcher::watch() {
    for (;;) {
        pollfd fds[3] = {{inotify_.get(), POLLIN, 0},
                         {stopRead_.get(), POLLIN, 0},
                         {quiet_ ? quiet_->Fd() : -1, POLLIN, 0}};
        if (::poll(fds, 3, quiet_ ? quiet_->PollTimeoutMs() : -1) < 0) {
            if (errno == EINTR) continue;
            PlainLoggerInstance().Print("watcher error: " + ErrnoText(errno));
            return;
        }
        if (fds[1].revents != 0) return;
        bool goOn = true;
        if (fds[0].revents != 0) {
            // Events first: they may start the quiet period over before it is looked at.
            reportStep(Step::BatchStart);
            bool touched = false;
            goOn = takeEvents(touched);
            reportStep(Step::BatchDone);
        } else if (quiet_ && quiet_->Due()) {
            reportStep(Step::BatchStart);
            readAfterQuiet();
            goOn = !ended_;
            reportStep(Step::BatchDone);
        }
        if (!goOn) return;
    }
}

bool ConfigWatcher::takeEvents(bool& touched) {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return true;
            PlainLoggerInstance().Print("watcher error: " + ErrnoText(errno));
            return false;
        }
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (!noteEvent(*event, touched)) return false;
        }
    }
}

bool ConfigWatcher::noteEvent(const inotify_event& event, bool& touched) {
    if (event.mask & IN_Q_OVERFLOW) {
        PlainLoggerInstance().Print("watcher error: too many changes at once, events were lost");
        return false;
    }
    const auto dir = file_.parent_path();
    const auto name = event.len > 0 ? dir / event.name : dir;
    const bool isFile = name == file_;
    if (isFile && (event.mask & IN_DELETE)) return false;
    const auto current = resolved(file_);
    // A link swap (the file's path resolving elsewhere) counts as a new file.
    const bool linkMoved = !current.empty() && current != realFile_;
    if (!isFile && !linkMoved) return true;
    touched = true;
    if (linkMoved) realFile_ = current;
    // A write means the file is not quiet until its writer closes it.
    if (isFile && (event.mask & IN_MODIFY)) {
        writing_ = true;
        quiet_.reset();
    }
    if (linkMoved || (isFile && (event.mask & (IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO)))) {
        writing_ = false;
        owed_ = true;
    }
    // Anything else that happens to the file starts the quiet period over.
    if (owed_ && !writing_) quiet_ = CurrentClock().SetAlarm(QuietPeriod);
    return true;
}

void ConfigWatcher::readAfterQuiet() {
    quiet_.reset();
    // A writer still has the file open: its close starts the quiet period again.
    if (writing_) return;
    owed_ = false;
    Result<nlohmann::json> document = read_();
    // Whatever happened to the file while it was read makes the read worthless: it may have
    // seen the file truncated or half written. It is read again once the file is quiet.
    bool touched = false;
    if (!takeEvents(touched)) {
        ended_ = true;
        return;
    }
    if (touched) {
        owed_ = true;
        if (!quiet_ && !writing_) quiet_ = CurrentClock().SetAlarm(QuietPeriod);
        return;
    }
    if (!document) {
        PlainLoggerInstance().Print("error reading config file: " + document.error().Text());
    } else {
        apply_(std::move(*document));
    }
    onChange_();
}

}  // namespace quenda
